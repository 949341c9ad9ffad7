"""Compile, optimise or not, assemble, link and run a BASIC program on s51,
driving each tool directly (the runner's own machinery is not used, so
that these tests do not depend on it).

A run gives its serial output, its final variables, how it stopped and its
machine cycles.
"""

import os
import re
import shutil
import subprocess

STOPPED_ITSELF = re.compile(r'Stop at 0x[0-9a-fA-F]+: \(([0-9a-z]+)\)')
CLOCKS = re.compile(r'Total time since last reset= *\S+ sec \(([0-9]+) clks\)')
DATA_NAME = re.compile(r'([A-Za-z_.$][A-Za-z0-9_.$]*):\t\.rs\t1\r?$', re.M)
MAP_IDLE = re.compile(r'C:\s+([0-9A-Fa-f]{8})\s+sim_idle\b', re.I)
MAP_SYMBOL = re.compile(r'C:\s+([0-9A-Fa-f]{8})\s+(\S+)')
MARK = 987654321
SERIAL, PORT = 'serial', 'port'
PORT_RUNTIME = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'simio.asm')


class Run:
    def __init__(self, output, variables, stop, cycles, code_bytes):
        self.output, self.variables, self.stop = output, variables, stop
        self.cycles, self.code_bytes = cycles, code_bytes

    def behaviour(self):
        return (self.output, self.variables, self.stop)


class Pipeline:
    """tools: the tools folder (quillet-sdas, quillet_tools); quillet: the
    compiler; lib: the folder of sim.asm and serial.asm."""

    def __init__(self, tools, quillet, lib, time_limit=20):
        import sys
        sys.path.insert(0, tools)
        from quillet_tools import sdas
        from quillet_tools import opt
        self.sdas, self.opt = sdas, opt
        self.quillet, self.lib = os.path.abspath(quillet), os.path.abspath(lib)
        self.time_limit = time_limit

    def compile(self, source, work, libraries=(), runtime=SERIAL, options=()):
        """The compiler's .asm for source (a path), as bytes: with the
        simulator and serial runtimes as the runner links them (SERIAL), or
        with the command-port runtime of this folder (PORT)."""
        os.makedirs(work, exist_ok=True)
        name = os.path.basename(source)
        shutil.copyfile(source, os.path.join(work, name))
        command = [self.quillet]
        if runtime == SERIAL:
            command += ['-l', os.path.join(self.lib, 'sim.asm'),
                        '-l', os.path.join(self.lib, 'serial.asm')]
        else:
            command += ['-l', PORT_RUNTIME]
        for library in libraries:
            command += ['-l', os.path.abspath(library)]
        command += list(options)
        result = subprocess.run(command + [name], cwd=work, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        asm = [entry for entry in os.listdir(work) if entry.endswith('.asm')]
        if result.returncode != 0 or result.stderr.strip() or not asm:
            raise RuntimeError('%s does not compile: %s' % (source, result.stderr.decode()))
        with open(os.path.join(work, asm[0]), 'rb') as handle:
            return handle.read()

    def run(self, asm, work, stem, input_bytes=b'', runtime=SERIAL):
        """Assemble, link and simulate asm (bytes) in work; returns a Run."""
        code_bytes, idle = self.build(asm, work, stem)
        serial_in = os.path.join(work, stem + '.in')
        serial_out = os.path.join(work, stem + '.out')
        with open(serial_in, 'wb') as handle:
            handle.write(input_bytes)
        if os.path.exists(serial_out):
            os.remove(serial_out)
        data = asm.decode('latin-1').split('; Compiled basic program')[0]
        names = DATA_NAME.findall(data)
        origin = re.search(r"\.org\th'([0-9a-f]+)", data)
        base = int(origin.group(1), 16) if origin else 0
        # Code memory outside the image holds an opcode the 8051 lacks, so a
        # jump out of the program stops the run at once.
        commands = ['expression uart0_check_often=1', 'expression uart0_flowctrl=1',
                    'set error unknown_code on', 'fill rom 0 0xffff 0xa5',
                    'file "%s.ihx"' % stem]
        # The simulator runtime ends a run in its idle loop: a breakpoint there.
        if idle is not None:
            commands.append('break 0x%x' % idle)
        commands += ['run', 'state',
                    'expression %d' % MARK]
        commands += ['expression xram[0x%04x]' % (base + offset) for offset in range(len(names))]
        commands += ['quit']
        files = 'in=%s,out=%s' % (stem + '.in', stem + '.out')
        if runtime == SERIAL:
            command = ['s51', '-t', '8052', '-I', 'if=xram[0xffff]', '-S', files]
        else:
            command = ['s51', '-t', '8052', '-I', 'if=xram[0xffff],' + files]
        try:
            result = subprocess.run(
                command, cwd=work, input=''.join(c + '\n' for c in commands).encode(),
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=self.time_limit)
            log = result.stdout.decode('latin-1')
        except subprocess.TimeoutExpired:
            log = 'Stop at 0x0: (timeout)'
        stops = STOPPED_ITSELF.findall(log)
        clocks = CLOCKS.findall(log)
        after = log.rsplit(str(MARK), 1)[-1].split('\n')
        # The values follow the mark, each on a line of its own after the
        # echo of its command.
        values = [int(text) for text in after if re.fullmatch(r'[0-9]+', text.strip())]
        with open(serial_out, 'rb') as handle:
            output = handle.read()
        faults = sorted(set(re.findall(r'(Stack overflow|unknown instruction|invalid address)',
                                       log)))
        stop = (stops[-1] if stops else None, tuple(faults))
        return Run(output, tuple(zip(names, values[:len(names)])), stop,
                   int(clocks[-1]) // 12 if clocks else None, code_bytes)

    def build(self, asm, work, stem):
        """Translate, assemble and link asm into work/stem.ihx; its code bytes."""
        os.makedirs(work, exist_ok=True)
        source = os.path.join(work, stem + '.s')
        with open(source, 'wb') as handle:
            # A program placed above address 0 is reached by a jump from there.
            handle.write(self.sdas.translate_text(asm, reset_vector=True))
        self.tool(['sdas8051', '-losa', stem + '.s'], work)
        self.tool(['sdld', '-m', '-w', '-i', stem + '.ihx', stem + '.rel'], work)
        with open(os.path.join(work, stem + '.map')) as handle:
            idle = MAP_IDLE.search(handle.read())
        return (image_size(os.path.join(work, stem + '.ihx')),
                int(idle.group(1), 16) if idle else None)

    @staticmethod
    def tool(command, work):
        result = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if result.returncode != 0:
            raise RuntimeError('%s failed: %s%s' % (command[0], result.stdout.decode('latin-1'),
                                                    result.stderr.decode('latin-1')))

    def optimise(self, asm, debug=False):
        return self.opt.optimise_text(asm, debug=debug)


def image_symbols(work, stem):
    """{symbol folded: code address} from the map of work/stem (build)."""
    with open(os.path.join(work, stem + '.map')) as handle:
        return {name.lower(): int(address, 16)
                for address, name in MAP_SYMBOL.findall(handle.read())}


def image_size(ihx):
    """Bytes of code in an Intel HEX file."""
    total = 0
    with open(ihx) as handle:
        for line in handle:
            line = line.strip()
            if line.startswith(':') and line[7:9] == '00':
                total += int(line[1:3], 16)
    return total
