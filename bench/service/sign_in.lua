-- Signs in with the right password on every request: the flood account prepared by the bench.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"identifier":"flood@kelvora.local","password":"bench"}'
