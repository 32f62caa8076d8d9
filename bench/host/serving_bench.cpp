// Serving one embedded file (resolve, look up, decompress, build the answer, and
// give the buffer back as the web view's hand-over does once WebKit lets go)
// against a one-shot Brotli decode of the same bytes and a memcpy of the plain bytes.

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/serve.h"
#include "assets/table.h"
#include "base/buffer_pool.h"

namespace {

using kelvora::assets::EmbeddedFile;

const std::string policy = "default-src 'self'; script-src 'self'";

void serve(benchmark::State& state, const EmbeddedFile* file) {
    const auto& table = kelvora::assets::embeddedTable();
    for (auto _ : state) {
        auto response = kelvora::assets::serveAsset(table, policy, file->key);
        benchmark::DoNotOptimize(response.body.data());
        kelvora::answerBuffers().giveBack(std::move(response.body));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file->plainSize));
}

void brotliDecode(benchmark::State& state, const EmbeddedFile* file) {
    std::vector<std::uint8_t> out(file->plainSize);
    for (auto _ : state) {
        std::size_t size = out.size();
        BrotliDecoderDecompress(file->data.size(), file->data.data(), &size, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file->plainSize));
}

void copyPlain(benchmark::State& state, const EmbeddedFile* file) {
    const auto plain = *kelvora::assets::decompress(*file);
    std::string out(plain.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), plain.data(), plain.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file->plainSize));
}

}  // namespace

int main(int argc, char** argv) {
    for (const auto& file : kelvora::assets::embeddedTable().files) {
        const std::string key(file.key);
        benchmark::RegisterBenchmark(("serve:" + key).c_str(), serve, &file);
        benchmark::RegisterBenchmark(("brotli:" + key).c_str(), brotliDecode, &file);
        benchmark::RegisterBenchmark(("memcpy:" + key).c_str(), copyPlain, &file);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
