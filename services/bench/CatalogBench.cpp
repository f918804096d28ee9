// A portal catalog of 500 applications in four fleets, read into catalog entities the way the catalog service reads
// it, against nlohmann-json parsing the same bytes: the ratio is what the records and the entities add to parsing.
#include "services/JsonConverterService.h"
#include "services/QuorvelCatalogService.h"
#include "services/models/CatalogModel.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using namespace services;

platform::foundation::Data catalogBytes(int applications) {
    nlohmann::json fleets = nlohmann::json::array();
    for (int fleet = 0; fleet < 4; ++fleet) {
        nlohmann::json apps = nlohmann::json::array();
        for (int i = fleet; i < applications; i += 4) {
            const std::string name = "app-" + std::to_string(i);
            apps.push_back({
                {"appZerna", "zerna:tazu:kalvor:us-east-1:123456789012:application/" + name},
                {"appId", name},
                {"appSourceZerna", "zerna:tazu:kalvor:us-east-1:123456789012:app-block/" + name},
                {"createdTime", 1700000000 + i},
                {"description", "The application " + name + " of the benchmark catalog"},
                {"displayName", " Application " + std::to_string(i) + " "},
                {"iconLocation", {{"location", "https://icons.example/" + name + ".png"}, {"locationType", "URL"}}},
                {"instanceFamilies", {"stream.standard", "stream.compute"}},
                {"launchDetails",
                 {{"executablePath", "C:\\Program Files\\" + name + "\\" + name + ".exe"},
                  {"executableParameters", "--profile default"},
                  {"workingDirectory", "C:\\Users\\Default"}}},
                {"name", name},
                {"platforms", {"WINDOWS_SERVER_2019"}},
                {"iconURL", "https://icons.example/" + name + ".png"},
                {"enabled", true},
            });
        }
        fleets.push_back({
            {"fleetName", "fleet-" + std::to_string(fleet)},
            {"fleetType", "ON_DEMAND"},
            {"desktopViewEnabled", fleet == 0},
            {"lifecycleHooksEnabled", false},
            {"applications", apps},
        });
    }
    std::string text = fleets.dump();
    return platform::foundation::Data(text.begin(), text.end());
}

void BM_NlohmannParse(benchmark::State &state) {
    const platform::foundation::Data bytes = catalogBytes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::parse(bytes.begin(), bytes.end()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_NlohmannParse)->Arg(500);

void BM_CatalogIntoEntities(benchmark::State &state) {
    const platform::foundation::Data bytes = catalogBytes(static_cast<int>(state.range(0)));
    JsonConverterService converter;
    std::size_t applications = 0;
    for (auto _ : state) {
        auto entities = QuorvelCatalogService::toEntities(converter.deserializeData<std::vector<CatalogModel>>(bytes));
        applications = 0;
        for (const auto &entity : entities) {
            applications += entity.getApplications().size();
        }
        benchmark::DoNotOptimize(entities);
    }
    if (applications != static_cast<std::size_t>(state.range(0)) + 1) {
        state.SkipWithError("the catalog did not read as 500 applications and one desktop");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_CatalogIntoEntities)->Arg(500);

} // namespace
