#pragma once
// Every test program that talks to an X server takes X protocol errors in a handler of its own
// instead of Xlib's default, which prints and ends the process. A window another program owns
// may go away between two calls (a menu closing, an editor replacing its window): the error that
// brings (BadWindow, BadDrawable, BadMatch) only means "gone", the call returns its failure value
// and the test goes on. Any other error is reported as a failure of the running test. The
// product's own handlers, set while its windows are open, still see their connections' errors
// first.

namespace vorn::test {

// The X errors this program has taken so far.
int XErrorsTaken();

}  // namespace vorn::test
