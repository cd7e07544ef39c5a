#pragma once
// How the desk's process keeps the memory it frees. A show's records are built again on every
// open, and its text (megabytes for a large show) on every save, autosave check and saved
// snapshot. By default the C library hands freed memory back to the system as soon as enough
// of it lies at the top of a heap, and maps and unmaps every block above a size of its own
// choosing, so each open or render faults all of those pages in again; on a virtual machine a
// fault costs microseconds, and opening a show of 20,000 tracks spent a tenth of its time there.
// What outside clients make the process allocate is not worth keeping: the remote server hands
// freed memory back (malloc_trim) after the request bodies of 1 MiB or more it has held.
namespace tolvane {

// A show's records are also walked in full on every open, save and list render: in 4 KiB pages,
// the twenty megabytes of a large show's records miss the processor's page tables at nearly
// every track; in 2 MiB pages they do not (reading such a show takes a few per cent less time).
//
// Keeps up to 256 MiB of freed memory in the process and serves blocks of up to 32 MiB from
// its heaps; the main heap's first 256 MiB are in huge pages where the system grants them, and
// past them it grows 64 MiB at a time. Call once, first thing at start-up, before any thread is
// started.
void keep_freed_memory() noexcept;

}  // namespace tolvane
