#pragma once
// Pieces of the small shows the window tests put in the store before the shell runs: a record the
// test needs only by its id and name. Plain values; the test puts them in its project.

namespace small_show {

// An output, a device or a group of `id`, called `name`, everything else as a new one has it.
template <class Record>
Record named(const char* id, const char* name) {
    Record r;
    r.id = id;
    r.name = name;
    return r;
}

}  // namespace small_show
