-- A HEAD of a portal file asking for 1,000 small ranges of it, as a hostile client sends it.
local ranges = {}
for i = 0, 999 do ranges[#ranges + 1] = string.format("%d-%d", i * 7, i * 7 + 2) end
wrk.method = "HEAD"
wrk.headers["Range"] = "bytes=" .. table.concat(ranges, ",")
