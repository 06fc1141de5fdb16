/*
 * Looks up the progress store among the engine's services on each call.
 */
#include "engine/core/behaviour.h"

#include "engine/services/progress_store.h"

namespace ld {

ProgressStore& Behaviour::prefs() { return engine().service<ProgressStore>(); }

} // namespace ld
