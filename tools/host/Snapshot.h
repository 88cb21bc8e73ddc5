#pragma once
// The editor's picture for plimvex-host: render --snapshot draws the editor off-screen as it would look
// after the render, and play opens it in a window of the tool's own.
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

   // Prepares the picture for a render of the session's plug-in (after its state was loaded).
   Status Begin(HostSession& session, int sampleRate, double tempo);
   // Follows the render block by block.
   void AfterBlock(const RenderBlock& block);
   // The editor picture as PNG bytes.
   Status Finish(std::vector<uint8_t>& png);

private:
   struct Impl;
   std::unique_ptr<Impl> mImpl;
};

// Opens the editor in a window and plays the file (or silence) in a loop at real-time pace until the
// window is closed.
Status RunPlay(const std::string& modulePath, const std::string& inPath, const std::string& statePath, double tempo);

} // namespace plimvexhost
