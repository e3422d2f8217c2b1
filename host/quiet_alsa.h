// Without a sound device, ALSA prints its own error lines to stderr while SDL probes for one
// (eight at every start), before the audio engine's one clear line. This drops ALSA's lines.
#pragma once

namespace host {

// Installs a silent ALSA error handler when the ALSA library is there (loaded the way SDL loads
// it, and kept loaded, so the handler is the one SDL's probe meets). Does nothing otherwise.
void silenceAlsaErrors();

}  // namespace host
