#pragma once
// Where a recording turns up in another: shared with the play program, which
// measures the voice delay of a whole match with it.
#include <audio_alignment/signal_alignment.hpp>

namespace voice_e2e = signal_alignment;
