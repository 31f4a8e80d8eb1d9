-- wrk script: every request closes its connection ("Connection: close", as
-- the server does anyway) and carries the next session cookie of a list,
-- so the load spreads over many sessions instead of queueing on one.
-- The cookie list file (one "IW_Vintrel=<id>_1" per line) is named by the
-- environment variable VINTREL_COOKIES; without it requests carry no cookie.
-- With VINTREL_PAGES=N, "{page}" in the path runs through 1..N, request by
-- request.

local cookies = {}
local next_cookie = 1
local pages = tonumber(os.getenv("VINTREL_PAGES") or "") or 0
local next_page = 1

function setup(thread)
  thread:set("offset", math.random(1, 1000))
end

function init(args)
  local file = os.getenv("VINTREL_COOKIES")
  if file and #file > 0 then
    for line in io.lines(file) do
      if #line > 0 then cookies[#cookies + 1] = line end
    end
  end
  if #cookies > 0 then next_cookie = (offset % #cookies) + 1 end
  if pages > 0 then next_page = (offset % pages) + 1 end
end

function request()
  local headers = { ["Connection"] = "close" }
  if #cookies > 0 then
    headers["Cookie"] = cookies[next_cookie]
    next_cookie = next_cookie % #cookies + 1
  end
  local path = wrk.path
  if pages > 0 then
    path = path:gsub("{page}", tostring(next_page))
    next_page = next_page % pages + 1
  end
  return wrk.format("GET", path, headers)
end
