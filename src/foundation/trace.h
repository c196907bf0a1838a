// Run-time trace of the object server: process-wide settings read from the
// registry, trace points that cache their decision per settings generation,
// and line delivery to a rotating trace file or the monitor channel.
#pragma once

#include <cstdint>
#include <ostream>

class NBaTrace {
public:
    // "Trace Level": a point of level n writes when this is at least n.
    static inline std::int32_t levelSetting = 0;
    // Raised by every reset; points compare their cached generation with it.
    static inline std::int16_t generation = 0;

    static int processAttach(int reason, int flag);
    static void readSettings();
    static void reset();
    static void stop();

    // The stream trace statements write to; end 1 delivers the current line.
    static std::ostream& stream(int end = 0);
    static std::ostream& indent();
    static void endLine(const char* file, int line);
    static int isFileTraced(const char* file);
    static int isClassTraced(const char* className);
    static void restartTimer();
};

// The two static cells of one trace point.
struct NBaTracePoint {
    std::int16_t cachedGeneration = -1;
    std::int8_t decision = -1;  // -1 undecided, 0 no, 1 yes

    bool decide(const char* file)
    {
        if (cachedGeneration < NBaTrace::generation) {
            decision = -1;
            cachedGeneration = NBaTrace::generation;
        }
        if (decision < 0) decision = static_cast<std::int8_t>(NBaTrace::isFileTraced(file) ? 1 : 0);
        return decision == 1;
    }
};

// QYX_TRACE(level, a << b << c): one trace point.
#define QYX_TRACE(level, text)                                          \
    do {                                                                \
        if (NBaTrace::levelSetting >= (level)) {                        \
            static NBaTracePoint qyxTracePoint_;                        \
            if (qyxTracePoint_.decide(__FILE__)) {                      \
                NBaTrace::indent() << text;                             \
                NBaTrace::endLine(__FILE__, __LINE__);                  \
                if (NBaTrace::levelSetting >= 9) NBaTrace::restartTimer(); \
            }                                                           \
        }                                                               \
    } while (0)
