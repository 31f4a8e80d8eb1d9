// Whether the time of a sign-in's answer tells a right user name from a
// wrong one: wrong user names and the right name with wrong passwords,
// alternately, against a Manage row holding an argon2id hash with the
// parameters the tools write (libsodium's interactive limits). Requests go
// through the server's socket-free exchange, so each answer includes the
// hash check on the costly-step threads as in the running program. Prints
// the median answer time of each kind and how far apart they are.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "http/TestServer.h"
#include "password/PasswordHash.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

namespace {

using vintrel::testing::THttpTestClient;

double MedianMs(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t middle = samples.size() / 2;
  return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

// Each sign-in claims another client behind the loopback proxy, so the
// brake never starts and every request pays for its check.
std::vector<std::pair<std::string, std::string>> FromClient(std::size_t n) {
  return {{"X-Forwarded-For", "10." + std::to_string((n >> 16) & 255) + "." + std::to_string((n >> 8) & 255) + "." +
                                  std::to_string(n & 255)}};
}

void BM_SignInAnswerTime(benchmark::State& state) {
  vintrel::testing::TTempFolder folder;
  const std::string databaseFile = folder.File("Mydata.db3");
  {
    vintrel::testing::TTestDatabase db(databaseFile);
    db.Exec("create table Manage(username text, password text)");
    db.Exec("insert into Manage values('admin','" + vintrel::password::HashPassword("right password") + "')");
  }
  vintrel::testing::TTestServerOptions options;
  options.DatabaseFile = databaseFile;
  vintrel::testing::TTestServer server(options);
  THttpTestClient browser = server.Client();
  browser.StartSession();

  std::vector<double> wrongName;
  std::vector<double> wrongPassword;
  std::size_t client = 0;
  auto timedMs = [&](const std::string& body) {
    const auto start = std::chrono::steady_clock::now();
    const auto reply = browser.Post("/Login.php", body, FromClient(++client));
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (reply.Body != "0") state.SkipWithError(("unexpected answer: " + reply.StatusLine).c_str());
    return took.count();
  };
  for (auto _ : state) {
    wrongName.push_back(timedMs("username=nobody" + std::to_string(client) + "&passw=guess"));
    wrongPassword.push_back(timedMs("username=admin&passw=guess" + std::to_string(client)));
  }
  const double nameMs = MedianMs(wrongName);
  const double passwordMs = MedianMs(wrongPassword);
  state.counters["median_wrong_name_ms"] = nameMs;
  state.counters["median_wrong_password_ms"] = passwordMs;
  state.counters["difference_percent"] = 100.0 * (nameMs - passwordMs) / passwordMs;
}
BENCHMARK(BM_SignInAnswerTime)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
