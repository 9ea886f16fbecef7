#pragma once
// Steps shared by the forked children of the platform layer. They run between fork and exec (or
// exit) in a child of a threaded program, so each uses async-signal-safe calls only.
#include <csignal>

namespace kiosdeck::platform::child_setup {

// Every signal back to its default action; the caller's handlers must not run in the child.
void default_signals();
// Standard input, output and error on /dev/null.
void null_stdio();
// Closes every descriptor from `first` on.
void close_from(int first);
// Unblocks every signal (the parent blocks them all around the fork).
void unblock_signals();

// Blocks every signal of the calling thread for its lifetime, so that no handler of the program
// runs in a child between the fork and the child's own signal set-up.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace kiosdeck::platform::child_setup
