// Writing Ogg Vorbis files (libvorbisenc). Depends on nothing else of the generator.
#pragma once

#include <string>
#include <vector>

namespace cg {

// Encodes interleaved samples (-1..1, `channels` per frame) at `rate` frames per second with
// the title as its comment; false when the encoder refuses the layout or the file cannot be
// written. The bytes depend only on the arguments.
bool WriteOgg(const std::string& path, const std::vector<float>& samples, int channels, int rate,
              const char* title);

}  // namespace cg
