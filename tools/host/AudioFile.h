#pragma once
// Audio files through libsndfile, and files written all-or-nothing: every output goes to a temporary
// file beside its destination and is renamed over it only when complete, so a failed run never leaves
// a half-written file behind.
#include "HostStatus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plimvexhost {

struct AudioData
{
   int sampleRate = 0;
   int channels = 0;
   int format = 0;              // libsndfile format (container | encoding) of the file it came from
   std::vector<double> samples; // interleaved
   int64_t Frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
};

// Reads any file libsndfile reads; refuses more than two channels and empty files.
Status ReadAudio(const std::string& path, AudioData& out);
// Writes data with its sample rate and channels. The encoding follows data.format when the
// destination's container can hold it (WAV, or FLAC/AIFF by extension), else 32-bit float.
// Samples beyond full scale are clipped when the encoding is an integer one.
Status WriteAudio(const std::string& path, const AudioData& data);
// Encodings by name for the tool's options: "16", "24", "32" (integer) and "float".
bool EncodingFromName(const std::string& name, int& format);

Status ReadBinaryFile(const std::string& path, std::vector<uint8_t>& out, const std::string& what);
Status WriteFileAtomic(const std::string& path, const void* data, size_t size);
inline Status WriteFileAtomic(const std::string& path, const std::string& text)
{
   return WriteFileAtomic(path, text.data(), text.size());
}

// A temporary path beside path, removed on destruction unless Commit renamed it into place. A command
// with several outputs writes them all to their temporary paths first and commits them together.
class PendingFile
{
public:
   explicit PendingFile(std::string path);
   ~PendingFile();
   PendingFile(const PendingFile&) = delete;
   PendingFile& operator=(const PendingFile&) = delete;
   const std::string& Path() const { return mPath; }
   const std::string& TempPath() const { return mTemp; }
   Status Commit();

   // Writes the temporary file without committing it.
   Status WriteAudio(const AudioData& data);
   Status Write(const void* data, size_t size);

private:
   std::string mPath;
   std::string mTemp;
   bool mDone = false;
};

} // namespace plimvexhost
