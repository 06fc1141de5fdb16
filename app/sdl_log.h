// The log's lines into SDL's log: the system log on a phone, stderr on the desktop.
#pragma once

#include <memory>

#include "engine/core/log.h"

namespace ld {

/// Hands every line to SDL_LogMessage (application category) at the priority of its level.
/// SDL's own priorities then decide what shows (debug lines hidden unless the SDL in use reads
/// SDL_LOGGING=app=debug; Debian's 2.26 does not). On
/// the desktop, until SDL is open, the line SDL would write goes to stderr directly.
class SdlLogSink : public log::Sink {
public:
    void write(log::Level level, const std::string& line) override;
};

/// Makes SDL's log the log's sink, every level included. Needs no SDL_Init.
void installSdlLog();

} // namespace ld
