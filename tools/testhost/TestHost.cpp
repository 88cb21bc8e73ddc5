// The test host: loads the built module through dlopen and drives it through the CLAP ABI.
