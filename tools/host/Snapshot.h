#pragma once
// The editor's picture for plimvex-host: render --snapshot draws the editor off-screen as it would look
// after the render, and play opens it in a window of the tool's own.
#include "AudioFile.h"
#include "HostSession.h"
#include "Render.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plimvexhost {

class EditorSnapshot
{
public:
   EditorSnapshot();
   ~EditorSnapshot();
   EditorSnapshot(const EditorSnapshot&) = delete;
   EditorSnapshot& operator=(const EditorSnapshot&) = delete;

   // Prepares the editor for a render of `channels` channels at sampleRate in blocks of up to
   // maxFrames, starting from state (none when empty).
   Status Begin(const std::vector<uint8_t>& state, int channels, int sampleRate, int maxFrames);
   // Follows the render block by block: the same process call goes through the editor's plug-in.
   void AfterBlock(const RenderBlock& block, const clap_process_t& process);
   // Draws the editor and writes the PNG to png's temporary path.
   Status Finish(PendingFile& png);

private:
   struct Impl;
   std::unique_ptr<Impl> mImpl;
};

// Opens the editor in a window and plays the file (or silence) in a loop at real-time pace until the
// window is closed.
Status RunPlay(const std::string& modulePath, const std::string& inPath, const std::string& statePath, double tempo);

} // namespace plimvexhost
