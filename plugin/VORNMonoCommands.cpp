// Editor commands: ids from kNumParams up, dispatched here inside the frame of HandleParamChange
// (lock, EditRequest, redesigns, latency, new-data flag). Ids without an entry do nothing.
#include "plugin/VORNMono.h"

void VORNMono::HandleCommand(int commandId, EditRequest& request) {
  switch (commandId) {
    default: break;
  }
}
