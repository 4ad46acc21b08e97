// Stand-in for the simulated board's control library: SimBoard_Configure
// takes a profile {"temperature": tenths} and a state folder that must
// exist; the fake libHwacc.so answers port 0x300 with that temperature.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "fake_board.h"
#include "simboard_control.h"

namespace {

uint32_t g_temperature = 750;
std::string g_lastError;

} // namespace

extern "C" {

uint32_t SimBoard_Configure(const char *profilePath, const char *stateDir)
{
    g_temperature = 750;
    if (profilePath != nullptr) {
        std::ifstream in(profilePath);
        const nlohmann::json profile = nlohmann::json::parse(in, nullptr, false);
        if (!in.is_open() || profile.is_discarded() || !profile.contains("temperature")) {
            g_lastError = std::string("profile ") + profilePath + " is not a readable board profile";
            return 0;
        }
        g_temperature = profile["temperature"].get<uint32_t>();
    }
    if (stateDir != nullptr && !std::filesystem::is_directory(stateDir)) {
        g_lastError = std::string("state folder ") + stateDir + " does not exist";
        return 0;
    }
    return 1;
}

const char *SimBoard_LastError(void)
{
    return g_lastError.c_str();
}

uint32_t FakeBoard_Temperature(void)
{
    return g_temperature;
}

} // extern "C"
