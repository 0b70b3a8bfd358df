// The topicgen run, callable in-process: builds KJV.TOP and KJV.TDX from
// TOPICS.OUT in the current directory.
#pragma once

// One complete run, with its console output, from a fresh state. Returns the
// exit status: 0, or 1 after a fault of the topic list or a failed file.
int RunTopicgen();
