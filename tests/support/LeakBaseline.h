// What a test may not leave behind: the framework memory objects, registry keys and
// handles open when it began (taken as the baseline), and no request, display
// notification or console handler at all.
#pragma once

#include <cstddef>

namespace ferrowyn::testing {

class LeakBaseline {
 public:
  // Takes the counts as they are now.
  void Take();
  // Expects nothing more than at Take.
  void ExpectNothingLeft() const;

 private:
  std::size_t memoryObjects_ = 0;
  std::size_t handles_ = 0;
  std::size_t registryKeys_ = 0;
};

}  // namespace ferrowyn::testing
