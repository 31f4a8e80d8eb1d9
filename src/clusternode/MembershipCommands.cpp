/*
 * Gives one function per membership command; each wraps one or two client requests in Run. Run
 * turns any std::exception into "vintrel: <command>: <reason>" on err and returns 1, or returns 0
 * when the requests finish. ClusterStatusTable lays out the node list in columns as wide as their
 * widest entry.
 */
#include "clusternode/MembershipCommands.h"

#include <algorithm>
#include <exception>

namespace vintrel::clusternode {
namespace {

// Pads with spaces and never cuts: ("ID", 4) gives "ID  ", and text longer than the width comes
// back unchanged.
std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

// Runs a command's requests; its failure becomes the message and status 1.
template <typename TRequests>
int Run(const std::string& command, std::ostream& err, TRequests requests) {
  try {
    requests();
    return 0;
  } catch (const std::exception& error) {
    err << "vintrel: " << command << ": " << error.what() << "\n";
    return 1;
  }
}

}  // namespace

std::string ClusterStatusTable(std::vector<cluster::TNodeInfo> nodes, std::uint64_t leaderId) {
  // nodes is taken by value, so sorting it leaves the caller's list alone.
  std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  // The smallest widths are those of the headings "ID" and "ADDRESS".
  std::size_t idWidth = 2;
  std::size_t addressWidth = 7;
  for (const cluster::TNodeInfo& node : nodes) {
    idWidth = std::max(idWidth, std::to_string(node.id).size());
    addressWidth = std::max(addressWidth, node.address.size());
  }
  // Each column ends two spaces past its widest entry.
  std::string table = Padded("ID", idWidth + 2) + Padded("ADDRESS", addressWidth + 2) + "ROLE\n";
  for (const cluster::TNodeInfo& node : nodes) {
    std::string line = Padded(std::to_string(node.id), idWidth + 2) + Padded(node.address, addressWidth + 2) +
                       cluster::RoleName(node.role);
    // Pads the line so "leader" starts 9 characters after the role column. With idWidth 2 and
    // addressWidth 13, it starts at column 2+13+4+9 = 28; a role name of 9 or more characters is
    // followed by it directly.
    if (node.id == leaderId) line = Padded(line, idWidth + addressWidth + 4 + 9) + "leader";
    table += line + "\n";
  }
  return table;
}

int ShowClusterStatus(const cluster::TClusterAddresses& members, std::ostream& out, std::ostream& err) {
  return Run("--cluster-status", err, [&] {
    const std::vector<cluster::TNodeInfo> nodes = cluster::ClusterNodes(members);
    // The leader is a separate request; when its id matches no listed node, no row is marked.
    const cluster::TNodeInfo leader = cluster::ClusterLeader(members);
    out << ClusterStatusTable(nodes, leader.id);
  });
}

int RemoveClusterNode(const cluster::TClusterAddresses& members, std::uint64_t id, std::ostream& out,
                      std::ostream& err) {
  return Run("--cluster-remove " + std::to_string(id), err, [&] {
    // The line is written only if the request returned without throwing.
    cluster::RemoveNode(members, id);
    out << "Node " << id << " is no longer a member of the cluster.\n";
  });
}

int TransferClusterLeadership(const cluster::TClusterAddresses& members, std::uint64_t id, std::ostream& out,
                              std::ostream& err) {
  return Run("--cluster-transfer " + std::to_string(id), err, [&] {
    cluster::TransferLeadership(members, id);
    out << "Node " << id << " leads the cluster.\n";
  });
}

}  // namespace vintrel::clusternode
