// topicgen: the program's entry; the run itself is RunTopicgen.
#include "cmdline.h"
#include "topicgen.h"

int main(int argc, char** argv) {
    GuardCommandLine(argc, argv, "topicgen",
                     "Builds the topic table KJV.TOP and the topic references KJV.TDX from "
                     "TOPICS.OUT.");
    return RunTopicgen();
}
