// The exported CLAP entry lives here.
