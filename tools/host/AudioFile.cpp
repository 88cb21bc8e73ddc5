/*
 * Reads audio into interleaved doubles and writes files all-or-nothing, with libsndfile doing the
 * audio parts. ReadAudio checks channels, rate and length, and turns non-finite samples into
 * zeros. Each output goes through a PendingFile. The content is written to a sibling temporary
 * path tagged with the process id, Commit renames it over the destination, and the destructor
 * deletes it if no Commit succeeded. WriteAudio and WriteFileAtomic each run one PendingFile from
 * write to commit. A command with several outputs can instead hold several PendingFiles and commit
 * them after all writes succeed.
 */
#include "AudioFile.h"

#include <sndfile.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace plimvexhost {

namespace {

// Only the path side is lower-cased, so suffix must be given in lower case; "Mix.WAV" matches
// ".wav".
bool EndsWith(const std::string& s, const char* suffix)
{
   const size_t n = std::strlen(suffix);
   if (s.size() < n)
      return false;
   for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i])
         return false;
   return true;
}

// Any other extension, or none at all, falls back to WAV.
int ContainerFor(const std::string& path)
{
   if (EndsWith(path, ".flac"))
      return SF_FORMAT_FLAC;
   if (EndsWith(path, ".aif") || EndsWith(path, ".aiff"))
      return SF_FORMAT_AIFF;
   return SF_FORMAT_WAV;
}

// Frees the libsndfile handle on every way out.
struct SndFile
{
   SNDFILE* f = nullptr;
   ~SndFile()
   {
      if (f)
         sf_close(f);
   }
};

} // namespace

// For "out.wav" in process 1234 the temporary is "out.wav.partial-1234". It sits in the same
// directory, so the later rename stays on one filesystem.
PendingFile::PendingFile(std::string path)
   : mPath(std::move(path))
   , mTemp(mPath + ".partial-" + std::to_string(getpid()))
{
}

PendingFile::~PendingFile()
{
   // The return value is ignored, so a temporary that was never created is harmless here.
   if (!mDone)
      std::remove(mTemp.c_str());
}

Status PendingFile::Commit()
{
   if (std::rename(mTemp.c_str(), mPath.c_str()) != 0)
      return Status::Fail(kExitWrite, "cannot write " + mPath + ": " + std::strerror(errno));
   // This is set only after a successful rename, so a failed Commit still lets the destructor
   // delete the temporary.
   mDone = true;
   return Status::Ok();
}

Status ReadAudio(const std::string& path, AudioData& out)
{
   SF_INFO info{};
   SndFile file;
   file.f = sf_open(path.c_str(), SFM_READ, &info);
   if (!file.f)
   {
      // Existence is checked only after the open fails, to tell a missing path from one libsndfile
      // cannot parse.
      if (access(path.c_str(), F_OK) != 0)
         return Status::Fail(kExitBadInput, path + ": no such file");
      return Status::Fail(kExitBadInput, path + ": not a readable audio file (" + sf_strerror(nullptr) + ")");
   }
   if (info.channels < 1 || info.channels > 2)
      return Status::Fail(kExitBadInput, path + ": " + std::to_string(info.channels) +
                                            " channels; Plimvex takes mono or stereo audio");
   if (info.samplerate < 1000 || info.samplerate > 384000)
      return Status::Fail(kExitBadInput, path + ": unsupported sample rate " + std::to_string(info.samplerate));
   if (info.frames <= 0)
      return Status::Fail(kExitBadInput, path + ": no audio in the file");
   // The limit is 1073741823 frames, about 6.2 hours at 48000 Hz.
   if (info.frames > int64_t(INT32_MAX) / 2)
      return Status::Fail(kExitBadInput, path + ": too long for the plug-in's 32-bit timeline");
   out.sampleRate = info.samplerate;
   out.channels = info.channels;
   out.format = info.format;
   // The buffer is sized frames × channels and zero-filled, then filled by one whole-file read.
   out.samples.assign(size_t(info.frames) * size_t(info.channels), 0.0);
   const sf_count_t got = sf_readf_double(file.f, out.samples.data(), info.frames);
   if (got != info.frames)
      return Status::Fail(kExitBadInput, path + ": read error after " + std::to_string(got) + " frames");
   for (double& v : out.samples)
      if (!std::isfinite(v))
         v = 0.0; // a float file may carry NaN or infinity; the host gives the plug-in silence instead
   return Status::Ok();
}

// This picks only the encoding part of a format; the container is chosen from the destination
// extension at write time.
bool EncodingFromName(const std::string& name, int& format)
{
   if (name == "16")
      format = SF_FORMAT_PCM_16;
   else if (name == "24")
      format = SF_FORMAT_PCM_24;
   else if (name == "32")
      format = SF_FORMAT_PCM_32;
   else if (name == "float")
      format = SF_FORMAT_FLOAT;
   else
      return false;
   return true;
}

Status PendingFile::WriteAudio(const AudioData& data)
{
   const std::string& path = mPath;
   SF_INFO info{};
   info.samplerate = data.sampleRate;
   info.channels = data.channels;
   const int container = ContainerFor(path);
   // The source's encoding is kept with the destination's container. A 24-bit WAV written to
   // "x.flac" becomes FLAC with 24-bit PCM.
   info.format = container | (data.format & SF_FORMAT_SUBMASK);
   if (!sf_format_check(&info))
   {
      // This is the fallback when the first check fails: FLAC gets 24-bit PCM, while WAV and AIFF
      // get float. A float WAV written to ".flac" ends up as 24-bit FLAC.
      info.format = container | (container == SF_FORMAT_FLAC ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);
      if (!sf_format_check(&info))
         return Status::Fail(kExitWrite, "cannot write " + path + ": no suitable encoding");
   }
   SndFile file;
   file.f = sf_open(mTemp.c_str(), SFM_WRITE, &info);
   if (!file.f)
      return Status::Fail(kExitWrite, "cannot write " + path + ": " + std::strerror(errno));
   sf_command(file.f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
   // A float file's PEAK chunk stamps the time of writing: the same render would differ from run to run.
   sf_command(file.f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
   const sf_count_t frames = data.Frames();
   if (sf_writef_double(file.f, data.samples.data(), frames) != frames)
      return Status::Fail(kExitWrite, "cannot write " + path + ": " + sf_strerror(file.f));
   // The handle is closed explicitly so a failure in the final write is reported. It is then
   // nulled so SndFile's destructor does not close it a second time.
   const int closed = sf_close(file.f);
   file.f = nullptr;
   if (closed != 0)
      return Status::Fail(kExitWrite, "cannot write " + path + ": closing failed");
   return Status::Ok();
}

Status PendingFile::Write(const void* data, size_t size)
{
   // The file is truncated, so a second Write replaces what the first one wrote.
   std::ofstream out(mTemp, std::ios::binary | std::ios::trunc);
   if (!out)
      return Status::Fail(kExitWrite, "cannot write " + mPath + ": " + std::strerror(errno));
   out.write(static_cast<const char*>(data), std::streamsize(size));
   // The flush comes before the state check so buffered write errors surface here, not silently in
   // the destructor.
   out.flush();
   if (!out)
      return Status::Fail(kExitWrite, "cannot write " + mPath + ": " + std::strerror(errno));
   return Status::Ok();
}

// If the write fails, Commit is skipped and pending's destructor removes the temporary.
Status WriteAudio(const std::string& path, const AudioData& data)
{
   PendingFile pending(path);
   if (Status s = pending.WriteAudio(data); !s)
      return s;
   return pending.Commit();
}

// The caller's "what" labels the content in the size error.
Status ReadBinaryFile(const std::string& path, std::vector<uint8_t>& out, const std::string& what)
{
   std::ifstream in(path, std::ios::binary);
   if (!in)
      return Status::Fail(kExitBadInput, path + ": " + (access(path.c_str(), F_OK) != 0 ? "no such file" : "cannot read"));
   in.seekg(0, std::ios::end);
   const std::streamoff size = in.tellg();
   // Files over 1 GiB (2^30 bytes) are refused; a negative size means tellg failed.
   if (size < 0 || size > (std::streamoff(1) << 30))
      return Status::Fail(kExitBadInput, path + ": cannot read " + what);
   in.seekg(0);
   out.resize(size_t(size));
   // An empty file leaves out empty and skips the read.
   if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size))
      return Status::Fail(kExitBadInput, path + ": read error");
   return Status::Ok();
}

Status WriteFileAtomic(const std::string& path, const void* data, size_t size)
{
   PendingFile pending(path);
   if (Status s = pending.Write(data, size); !s)
      return s;
   return pending.Commit();
}

} // namespace plimvexhost
