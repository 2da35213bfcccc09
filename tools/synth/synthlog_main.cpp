// Writes a synthetic .TLM log. Usage: synthlog <out.tlm> [sessions] [records-per-session]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "synth/SyntheticLog.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: synthlog <out.tlm> [sessions] [records-per-session]\n");
        return 2;
    }
    int sessions = argc > 2 ? std::atoi(argv[2]) : 2;
    int perSession = argc > 3 ? std::atoi(argv[3]) : 1000;
    std::vector<veltrana::synth::SynthSession> log;
    for (int s = 0; s < sessions; ++s) {
        veltrana::synth::SynthSession session;
        session.modelName = "Synth " + std::to_string(s + 1);
        session.records.push_back(veltrana::synth::sessionStartRecord(1000u * static_cast<unsigned>(s)));
        for (int i = 0; i < perSession; ++i) {
            veltrana::synth::SynthRecord r;
            r.timestamp = 1000u * static_cast<unsigned>(s) + static_cast<unsigned>(i);
            r.sensorID = 0x20;
            session.records.push_back(r);
        }
        log.push_back(session);
    }
    veltrana::synth::writeTLM(argv[1], log);
    return 0;
}
