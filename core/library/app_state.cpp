/*
 * Builds the program state with the database logging through the run log, which records lines only
 * while debug logging is on.
 */
#include "core/library/app_state.h"

namespace korvi {

AppState::AppState()
{
    gDBDoc.setLog([this](const std::string& m, const std::string& c) { WriteLog(*this, m, c); });
}

AppState::~AppState() = default;

void WriteLog(AppState& app, const std::string& sMessage, const std::string& sCategory)
{
    if (app.gDebugLog)
        app.log.write(sMessage, sCategory);
}

} // namespace korvi
