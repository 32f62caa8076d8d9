-- Sends the bench session's bearer token with every request.
wrk.headers["Authorization"] = "Bearer " .. os.getenv("KELVORA_BENCH_TOKEN")
