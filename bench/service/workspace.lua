-- Sends the bench session's bearer token with every request, and the Workspace's entity tag as
-- If-None-Match when one is given (a desk's reload revalidated by its HTTP cache).
wrk.headers["Authorization"] = "Bearer " .. os.getenv("KELVORA_BENCH_TOKEN")
local tag = os.getenv("KELVORA_BENCH_ETAG")
if tag and tag ~= "" then wrk.headers["If-None-Match"] = tag end
