#pragma once
// The whole CLAP 1.2 ABI as this project declares it.
#include "clap/abi/core.h"
#include "clap/abi/entry.h"
#include "clap/abi/events.h"
#include "clap/abi/host.h"
#include "clap/abi/plugin.h"
#include "clap/abi/process.h"
#include "clap/abi/stream.h"
#include "clap/abi/ext/ids.h"
