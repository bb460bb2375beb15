// The entry of a benchmark driver: the application object, then `measure`,
// whose exceptions end the program with its name and the message.
#pragma once

#include <QCoreApplication>
#include <cstdio>
#include <exception>

namespace quillmar::bench {

template <typename Measure>
int runMeasure(int argc, char** argv, const char* name, Measure measure)
{
    QCoreApplication app(argc, argv);
    try {
        return measure();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
}

} // namespace quillmar::bench
