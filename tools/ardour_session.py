#!/usr/bin/env python3
"""Puts an audio file on the first audio track of an Ardour 7 session, as an import would: the file
goes into the session's audiofiles folder, and the session XML gets its sources, a whole-file region,
the region on the track's playlist (fades off, so the audio is untouched) and a session range covering
it. Ardour's Lua has no audio import, so this edits the session file before the session is loaded.

  ardour_session.py SESSION_DIR NAME AUDIO.wav
"""
import shutil
import sys
import wave
import xml.etree.ElementTree as ET
from pathlib import Path

SUPERCLOCK = 282240000  # Ardour 7's audio-time ticks per second


def frames_and_channels(path):
    # WAV_FORMAT_IEEE_FLOAT files are not readable by the wave module: read the header by hand.
    data = Path(path).read_bytes()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
    pos, channels, bits, rate, nbytes = 12, 0, 0, 0, 0
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        if cid == b"fmt ":
            channels = int.from_bytes(data[pos + 10:pos + 12], "little")
            rate = int.from_bytes(data[pos + 12:pos + 16], "little")
            bits = int.from_bytes(data[pos + 22:pos + 24], "little")
        elif cid == b"data":
            nbytes = size
        pos += 8 + size + (size & 1)
    return nbytes // (channels * bits // 8), channels, rate


def main():
    session_dir, name, audio = Path(sys.argv[1]), sys.argv[2], Path(sys.argv[3])
    frames, channels, rate = frames_and_channels(audio)
    dest = session_dir / "interchange" / name / "audiofiles" / audio.name
    dest.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(audio, dest)

    path = session_dir / f"{name}.ardour"
    tree = ET.parse(path)
    root = tree.getroot()
    assert int(root.get("sample-rate")) == rate, "the file's rate must be the session's"
    counter = int(root.get("id-counter"))

    def new_id():
        nonlocal counter
        counter += 1
        return str(counter)

    # Lengths are distances from a position (timecnt_t): "a<superclock>@<position>".
    end = f"a{frames * SUPERCLOCK // rate}"
    length = f"{end}@a0"
    sources = root.find("Sources")
    source_ids = []
    for ch in range(channels):
        sid = new_id()
        source_ids.append(sid)
        ET.SubElement(sources, "Source", {
            "name": audio.name, "type": "audio", "flags": "", "id": sid, "captured-for": "", "take-id": "",
            "channel": str(ch), "origin": "", "natural-position": "a0"})

    def region(whole):
        attrs = {
            "name": audio.stem, "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0",
            "automatic": "0", "whole-file": "1" if whole else "0", "import": "1", "external": "0",
            "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "hidden": "0",
            "position-locked": "0", "valid-transients": "0", "start": "a0", "length": length,
            "position": "a0", "sync-position": "a0", "ancestral-start": "a0", "ancestral-length": "a0@a0",
            "stretch": "1", "shift": "1", "layering-index": "0", "tags": "", "envelope-active": "0",
            "default-fade-in": "0", "default-fade-out": "0", "fade-in-active": "0", "fade-out-active": "0",
            "scale-amplitude": "1", "id": new_id(), "type": "audio", "first-edit": "nothing",
            "channels": str(channels)}
        for ch, sid in enumerate(source_ids):
            attrs[f"source-{ch}"] = sid
            attrs[f"master-source-{ch}"] = sid
        return attrs

    ET.SubElement(root.find("Regions"), "Region", region(True))
    track = next(r for r in root.iter("Route") if r.get("audio-playlist"))
    playlist = next(p for p in root.find("Playlists") if p.get("id") == track.get("audio-playlist"))
    ET.SubElement(playlist, "Region", region(False))

    locations = root.find("Locations")
    ET.SubElement(locations, "Location", {
        "id": new_id(), "name": "session", "start": "a0", "end": end, "flags": "IsSessionRange",
        "locked": "0", "timestamp": "0", "cue": "0"})
    root.set("id-counter", str(counter + 1))
    tree.write(path, encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    main()
