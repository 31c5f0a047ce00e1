// Runs first in the module and in both programs: what a failure to
// instantiate the WebAssembly says. Short of memory is its only cause here:
// V8 reserves some 10 GiB of address space for a WebAssembly memory, its
// guard regions, unless Node runs with --disable-wasm-trap-handler.
Module["loadFailure"] = "not enough memory to load the converter";
