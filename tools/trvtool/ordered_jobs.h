// Work on many files at once with the results told in input order: `work`
// runs for every index on up to `jobs` threads, and `report` runs on the
// calling thread for index 0, 1, 2, ... each as soon as its work is done.
#pragma once

#include <cstddef>
#include <functional>

// `work` gets the index and the number of its thread (0 to jobs - 1), so that
// each thread can keep scratch memory of its own. With one job everything
// runs on the calling thread. A `report` that answers false ends the run:
// no further work starts, work under way is finished, and nothing more is
// reported.
void RunInInputOrder(size_t count, int jobs, const std::function<void(size_t index, int thread)> &work,
                     const std::function<bool(size_t index)> &report);
