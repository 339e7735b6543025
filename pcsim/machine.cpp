// machine.cpp - the machine record's memory, registers and faults.
#include "pcsim/machine.h"

#include <unicorn/unicorn.h>

#include <cstdio>

namespace pcsim {

// Wraps a Unicorn engine as the PC's memory and CPU, so that devices work with linear addresses
// and 16-bit values. The Pc functions pass their engine to the raw-engine helpers at the end or
// call Unicorn directly. Results of memory and register calls are not checked; only a failed start
// is reported, as a fault with a null engine. The deleter therefore closes the engine only if
// there is one, before freeing the record that holds it.
void PcDeleter::operator()(Pc* pc) const {
    if (pc->engine) uc_close(pc->engine);
    delete pc;
}

// The record is in its handle before Unicorn starts, so the early return frees it too. Callers
// must check engine before using any other function here.
PcHandle openPc(const PcConfig& config) {
    PcHandle pc(new Pc);
    pc->config = config;
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &pc->engine) != UC_ERR_OK) {
        pc->engine = nullptr;
        pc->faults.push_back("Unicorn cannot start");
        return pc;
    }
    // One block from address 0 covers every segment:offset pair, the highest being FFFF:FFFF at
    // 10FFEFh.
    uc_mem_map(pc->engine, 0, memorySize, UC_PROT_ALL);
    return pc;
}

// This returns to its caller, which must itself leave off what it was doing; faults add up in
// order.
void fault(Pc& pc, const std::string& what) {
    pc.faults.push_back(what);
    uc_emu_stop(pc.engine);
}

std::string hexValue(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%05Xh", static_cast<unsigned>(value));
    return text;
}

// The byte starts at 0, so an address outside the mapped memory reads as 0.
std::uint8_t peekByte(const Pc& pc, std::uint32_t address) {
    std::uint8_t byte = 0;
    uc_mem_read(pc.engine, address, &byte, 1);
    return byte;
}

std::uint16_t peekWord(const Pc& pc, std::uint32_t address) { return readWord(pc.engine, address); }

Bytes peekBytes(const Pc& pc, std::uint32_t address, std::size_t size) {
    Bytes bytes(size);
    if (size) uc_mem_read(pc.engine, address, bytes.data(), size);
    return bytes;
}

void pokeBytes(Pc& pc, std::uint32_t address, const Bytes& bytes) {
    writeBytes(pc.engine, address, bytes.data(), bytes.size());
}

void pokeWord(Pc& pc, std::uint32_t address, std::uint16_t value) { writeWord(pc.engine, address, value); }

std::uint32_t vectorTarget(const Pc& pc, std::uint8_t vector) {
    return linear(peekWord(pc, vector * 4u + 2), peekWord(pc, vector * 4u));
}

std::uint16_t biosWord(const Pc& pc, std::uint16_t offset) { return peekWord(pc, linear(contract::biosData, offset)); }

void setBiosWord(Pc& pc, std::uint16_t offset, std::uint16_t value) {
    pokeWord(pc, linear(contract::biosData, offset), value);
}

// Linear addresses are compared, so another segment:offset pair for the same place counts too: for
// vector 21h both F000:E021 and FE00:0021 are FE021h.
bool isStub(const Pc& pc, std::uint8_t vector) {
    return vectorTarget(pc, vector) == linear(biosSegment, static_cast<std::uint16_t>(stubBase + vector));
}

std::uint32_t cpuFlags(const Pc& pc) {
    // EFLAGS is a 32-bit register, so the 16-bit readRegister would not do here.
    std::uint32_t value = 0;
    uc_reg_read(pc.engine, UC_X86_REG_EFLAGS, &value);
    return value;
}

void setCpuFlags(Pc& pc, std::uint32_t value) { uc_reg_write(pc.engine, UC_X86_REG_EFLAGS, &value); }

std::uint16_t cpuRegister(const Pc& pc, int id) { return readRegister(pc.engine, id); }

void setCpuRegister(Pc& pc, int id, std::uint16_t value) { writeRegister(pc.engine, id, value); }

std::uint32_t codeAddress(const Pc& pc) {
    return linear(cpuRegister(pc, UC_X86_REG_CS), cpuRegister(pc, UC_X86_REG_IP));
}

void forgetCode(Pc& pc, std::uint32_t address, std::uint32_t size) {
    // The end is exclusive: 10000h bytes from 01000h cover 01000h to 10FFFh.
    uc_ctl_remove_cache(pc.engine, address, address + size);
}

std::uint16_t readWord(uc_engine* engine, std::uint32_t address) {
    std::uint8_t bytes[2] = {0, 0};
    uc_mem_read(engine, address, bytes, 2);
    // Low byte first, whatever the host's byte order: 34h 12h reads as 1234h.
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void writeBytes(uc_engine* engine, std::uint32_t address, const void* bytes, std::size_t size) {
    if (size) uc_mem_write(engine, address, bytes, size);
}

void writeWord(uc_engine* engine, std::uint32_t address, std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    writeBytes(engine, address, bytes, 2);
}

void setVector(uc_engine* engine, std::uint8_t vector, std::uint16_t segment, std::uint16_t offset) {
    writeWord(engine, vector * 4u, offset);
    writeWord(engine, vector * 4u + 2, segment);
}

// Only for 16-bit registers such as AX or CS, since Unicorn writes as many bytes as the register
// id calls for.
std::uint16_t readRegister(uc_engine* engine, int id) {
    std::uint16_t value = 0;
    uc_reg_read(engine, id, &value);
    return value;
}

void writeRegister(uc_engine* engine, int id, std::uint16_t value) { uc_reg_write(engine, id, &value); }

}  // namespace pcsim
