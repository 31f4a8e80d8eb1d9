-- wrk script of bench/cluster/run: every request on a new connection
-- ("Connection: close"), each with the next session cookie of a list and
-- the next path of a list, so the load spreads over many sessions and, for
-- changes, over many products.
--   VINTREL_COOKIES  file of "IW_Vintrel=<id>_1" lines
--   VINTREL_PATHS    file of request targets, one a line (else wrk's path)
--   VINTREL_EXPECT   when set, the reply body that counts as done (a
--                    change's "完成！"), or "status 200" for any body with
--                    that status; done() then prints "done N" and "other N"
--                    (replies of any other body or status), and the first
--                    few others go to stderr with their message
-- Only when VINTREL_EXPECT is set are bodies handed to Lua: large replies
-- (the tree) cost wrk nothing then.

local cookies = {}
local paths = {}
local next_cookie = 1
local next_path = 1
local expect = os.getenv("VINTREL_EXPECT")
if expect == "" then expect = nil end
local threads = {}

local function read_lines(file, into)
  if file and #file > 0 then
    for line in io.lines(file) do
      if #line > 0 then into[#into + 1] = line end
    end
  end
end

function setup(thread)
  thread:set("offset", math.random(1, 100000))
  thread:set("acks", 0)
  thread:set("others", 0)
  threads[#threads + 1] = thread
end

function init(args)
  read_lines(os.getenv("VINTREL_COOKIES"), cookies)
  read_lines(os.getenv("VINTREL_PATHS"), paths)
  if #cookies > 0 then next_cookie = (offset % #cookies) + 1 end
  if #paths > 0 then next_path = (offset % #paths) + 1 end
end

function request()
  local headers = { ["Connection"] = "close" }
  if #cookies > 0 then
    headers["Cookie"] = cookies[next_cookie]
    next_cookie = next_cookie % #cookies + 1
  end
  local path = wrk.path
  if #paths > 0 then
    path = paths[next_path]
    next_path = next_path % #paths + 1
  end
  return wrk.format("GET", path, headers)
end

if expect then
  function response(status, headers, body)
    if status == 200 and (body == expect or expect == "status 200") then
      acks = acks + 1
    else
      others = others + 1
      if others <= 3 then
        -- An error page's heading and message, without the markup.
        local text = body:gsub("<style>.-</style>", ""):gsub("<title>.-</title>", ""):gsub("<[^>]*>", " ")
        text = text:gsub("%s+", " ")
        io.stderr:write("reply " .. status .. ": " .. string.sub(text, 1, 300) .. "\n")
      end
    end
  end

  function done(summary, latency, requests)
    local finished, others = 0, 0
    for _, thread in ipairs(threads) do
      finished = finished + thread:get("acks")
      others = others + thread:get("others")
    end
    io.write(string.format("done %d\nother %d\n", finished, others))
  end
end
