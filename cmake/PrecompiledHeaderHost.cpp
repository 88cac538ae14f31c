// The one source of a precompiled-header host target (see
// QuorinPrecompiledHeaders.cmake): the target exists to compile its header.
namespace quorin_precompiled_header_host {}
