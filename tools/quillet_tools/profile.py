"""Where a run's machine cycles went, by BASIC line.

s51 counts every read of code memory; the count of an instruction's first
byte is how often it ran (the text behind a call of title is read by movc
too, but it is data, never the start of an instruction). Each 8051
instruction takes a fixed number of cycles, so the counts give every
line's own cycles exactly.

A routine of the runtime or of a library counts for the line that called
it. Where only one line's calls can reach a piece of routine code, its
cycles are that line's. Where several can, each call is timed: a
breakpoint on the call and one on its return address read the clock, and
the difference, less the call's own two cycles, is what that call spent.
A line's cycles with calls add what its GOSUBs spent: the cycles with calls
of the subroutine's lines when only that GOSUB enters them, else the GOSUB's
calls timed the same way. The start-up before the first line, and the runtime's end of the run
after the last, have rows of their own, so the cycles add up to the run's.
"""

import re

from . import i8051
from .listing import LINE, ROUTINE, START_UP

STATISTIC = re.compile(r'rom\[0x([0-9a-fA-F]+)\]\s+writes=\s*[0-9]+\s*\([^)]*\)\s*'
                       r'reads=\s*([0-9]+)')
TIMER = re.compile(r'timer #[0-9]+\("time"\).*\(([0-9]+) clks\)')
STATE_CLOCKS = re.compile(r'Total time since last reset= *\S+ sec \(([0-9]+) clks\)')
NUMBER = re.compile(r'[0-9]+')
CLOCKS_PER_CYCLE = 12
CALL_CYCLES = 2
START_UP_ROW = 'start-up'
END_ROW = 'end'
OTHER_ROW = 'other'
CSV_HEADER = 'line,physical_line,count,cycles,cycles_with_calls,percent'


def execution_counts(lines):
    """{address: reads} from the lines of s51's 'statistic rom' answer."""
    counts = {}
    for text in lines:
        match = STATISTIC.search(text)
        if match:
            counts[int(match.group(1), 16)] = int(match.group(2))
    return counts


def total_clocks(lines):
    """The clocks of the last 'state' answer among lines, or None."""
    found = [int(match.group(1)) for match in map(STATE_CLOCKS.search, lines) if match]
    return found[-1] if found else None


class CallSite:
    """A call in the start-up or in a BASIC line."""

    def __init__(self, item, section, return_address):
        self.address = item.address
        self.target = item.target
        self.section = section
        self.return_address = return_address   # where the call's caller goes on
        self.gosub = False                     # the target is a BASIC line's code
        self.timed = False                     # breakpoints time each of its calls
        self.subroutine = None                 # the lines only this GOSUB enters


def call_sites(layout):
    sites = []
    for section in layout.sections:
        if section.kind not in (START_UP, LINE):
            continue
        for item in section.instructions():
            if item.mnemonic in i8051.CALLS:
                site = CallSite(item, section, layout.next_instruction.get(item.address))
                target = layout.section_at(item.target)
                site.gosub = target is not None and target.kind == LINE
                sites.append(site)
    return sites


def routine_closure(layout, entry):
    """The routine instructions that control can reach from entry without
    leaving the routines' code (calls followed, returns end a path)."""
    reached, work = set(), [entry]
    while work:
        address = work.pop()
        section = layout.section_at(address)
        if address in reached or section is None or section.kind != ROUTINE:
            continue
        reached.add(address)
        item = layout.instruction(address)
        following = layout.next_instruction.get(address)
        if item.mnemonic in i8051.RETURNS or item.mnemonic in i8051.INDIRECT:
            continue
        if item.mnemonic in i8051.JUMPS:
            work.append(item.target)
            continue
        if item.target is not None:
            work.append(item.target)
        if following is not None:
            work.append(following)
    return reached


class Entry:
    """A way into routine code: a call from a line or the start-up, or
    control passing there without a call (off the program's end, a jump)."""

    def __init__(self, owner, closure, site=None):
        self.owner = owner        # a Section, or END_ROW
        self.closure = closure
        self.site = site


def routine_entries(layout, sites):
    entries = [Entry(site.section, routine_closure(layout, site.target), site)
               for site in sites if not site.gosub]
    for section in layout.sections:
        if section.kind not in (START_UP, LINE):
            continue
        for item in section.instructions():
            for target in program_successors(layout, item):
                into = layout.section_at(target) if target is not None else None
                if into is not None and into.kind == ROUTINE:
                    # Off the program's last line, or a GOTO to a last line
                    # without code: the runtime's end of the run.
                    entries.append(Entry(END_ROW, routine_closure(layout, target)))
    return [entry for entry in entries if entry.closure]


def entry_groups(entries):
    """The entries in groups that share routine code, each a list."""
    parent = list(range(len(entries)))

    def root(index):
        while parent[index] != index:
            parent[index] = parent[parent[index]]
            index = parent[index]
        return index

    holder = {}
    for index, entry in enumerate(entries):
        for address in entry.closure:
            if address in holder:
                parent[root(index)] = root(holder[address])
            else:
                holder[address] = index
    groups = {}
    for index, entry in enumerate(entries):
        groups.setdefault(root(index), []).append(entry)
    return list(groups.values())


def program_successors(layout, item):
    """Where control goes after a program instruction, calls stepped over."""
    following = layout.next_instruction.get(item.address)
    mnemonic = item.mnemonic
    if mnemonic in i8051.RETURNS or mnemonic in i8051.INDIRECT:
        return []
    if mnemonic in i8051.JUMPS:
        return [item.target]
    if item.target is not None and mnemonic not in i8051.CALLS:
        return [item.target, following]
    return [following]


class ProgramFlow:
    """The program's instructions (start-up and lines) with where control
    comes from into each, calls stepped over, and how many calls name each."""

    def __init__(self, layout, sites):
        self.layout = layout
        self.program = {address for address, (_, section) in layout.by_address.items()
                        if section.kind in (START_UP, LINE)}
        self.comes_from = {}
        for address in self.program:
            for target in program_successors(layout, layout.instruction(address)):
                self.comes_from.setdefault(target, set()).add(address)
        self.calls_to = {}
        for site in sites:
            self.calls_to[site.target] = self.calls_to.get(site.target, 0) + 1


def subroutine_lines(flow, sites, site):
    """The line sections of the subroutine a GOSUB calls, when control can
    reach them only through that one call and they end in its RETURN: then
    its cost is theirs and needs no timing. Else None."""
    layout = flow.layout
    if flow.calls_to.get(site.target) != 1:
        return None
    body, work = set(), [site.target]
    while work:
        address = work.pop()
        if address in body:
            continue
        if address not in flow.program:
            return None            # it leaves the program's code without a call
        body.add(address)
        item = layout.instruction(address)
        if item.mnemonic in i8051.INDIRECT or address == site.address:
            return None            # a computed jump, or the GOSUB itself: recursion
        work.extend(target for target in program_successors(layout, item)
                    if target is not None)
    if any(flow.comes_from.get(address, set()) - body for address in body):
        return None                # entered otherwise too
    if any(flow.calls_to.get(address) for address in body if address != site.target):
        return None
    sections = []
    for address in sorted(body):
        section = layout.section_at(address)
        if section not in sections:
            sections.append(section)
    if any(section.kind != LINE or any(item.address not in body
                                       for item in section.instructions())
           for section in sections):
        return None                # it shares a line with other code
    return sections


def timed_sites(layout):
    """The call sites of the program, each marked when a profiled run must
    time it: the routine calls whose code another line's calls reach too,
    and the GOSUBs whose subroutine is entered otherwise than by them
    alone."""
    sites = call_sites(layout)
    for group in entry_groups(routine_entries(layout, sites)):
        if len({id(entry.owner) for entry in group}) > 1:
            for entry in group:
                if entry.site:
                    entry.site.timed = True
    flow = ProgramFlow(layout, sites)
    for site in sites:
        if site.gosub:
            site.subroutine = subroutine_lines(flow, sites, site)
            site.timed = site.subroutine is None
    return sites


TIMING = 'expression PC*256+sfr[0x81];timer get time'


def timed_addresses(sites):
    """The addresses a profiled run breaks at: each timed call and its
    return address."""
    return sorted({address for site in sites if site.timed
                   for address in (site.address, site.return_address) if address is not None})


def breakpoint_commands(sites, first_number=1, stops=(), traced=()):
    """s51 commands for the breakpoints of a run, numbered from first_number
    in the order set: at the stop addresses the run stops, at the traced
    ones it goes on, and at the timed calls and their return addresses it
    prints PC * 256 + SP and the clock and goes on. s51 keeps one breakpoint
    per address, so one breakpoint does all that its address needs."""
    timed = set(timed_addresses(sites))
    stops = sorted(set(stops))
    traced = sorted(set(traced) - set(stops))
    rest = sorted(timed - set(stops) - set(traced))
    commands = []
    for number, address in enumerate(stops + traced + rest, first_number):
        commands.append('break 0x%x' % address)
        action = [TIMING] if address in timed else []
        if address not in stops:
            action.append('run')
        if action:
            commands.append('commands %d %s' % (number, ';'.join(action)))
    return commands


def breakpoint_events(lines):
    """(pc, sp, clocks) of each timed breakpoint hit, in the order of the
    run, from what the commands printed."""
    events, where = [], None
    for text in lines:
        text = text.strip()
        if NUMBER.fullmatch(text):
            where = int(text)
            continue
        match = TIMER.search(text)
        if match and where is not None:
            events.append((where >> 8, where & 0xff, int(match.group(1))))
        where = None
    return events


def call_durations(sites, events, end_clocks):
    """{site address: [clocks of each call, from the call to its return]},
    and {site address: [clocks, number] of its calls not nested in a call
    from the same line}, from the breakpoint hits."""
    by_address = {site.address: site for site in sites if site.timed}
    returns = {}
    for site in by_address.values():
        returns.setdefault(site.return_address, []).append(site)
    open_calls = []               # (site, sp, clocks) of the calls under way
    durations = {address: [] for address in by_address}
    outermost = {address: [0, 0] for address in by_address}

    def close(index, clocks):
        site, _, started = open_calls[index]
        spent = clocks - started
        durations[site.address].append(spent)
        if not any(other.section is site.section for other, _, _ in open_calls[:index]):
            outermost[site.address][0] += spent
            outermost[site.address][1] += 1
        del open_calls[index]

    for pc, sp, clocks in events:
        # A return: the last open call to come back here, at the stack
        # pointer it was made with (a jump to the same address is none).
        for index in range(len(open_calls) - 1, -1, -1):
            site, made_at, _ = open_calls[index]
            if site.return_address == pc and made_at == sp:
                while len(open_calls) > index + 1:
                    close(len(open_calls) - 1, clocks)
                close(index, clocks)
                break
        if pc in by_address:
            open_calls.append((by_address[pc], sp, clocks))
    while open_calls:
        close(len(open_calls) - 1, end_clocks)
    return durations, outermost


class Row:
    def __init__(self, name, section=None):
        self.name = name          # the BASIC line number, or a row's name
        self.section = section
        self.count = 0
        self.cycles = 0
        self.with_calls = 0

    @property
    def phys(self):
        return self.section.line.phys if self.section is not None and self.section.line else None


class Profile:
    def __init__(self, rows, total):
        self.rows = rows          # sorted by cycles, most first
        self.total = total        # machine cycles of the run
        self.approximate = False  # some calls never returned

    def percent(self, row):
        return 100.0 * row.cycles / self.total if self.total else 0.0

    def table(self, program):
        out = ['%s: profile of %d machine cycles, by line' % (program, self.total),
               '%8s %6s %10s %12s %12s %7s' % ('line', 'phys', 'count', 'cycles', 'with calls',
                                               '%')]
        for row in self.rows:
            out.append('%8s %6s %10d %12d %12d %7.2f' % (
                row.name, '' if row.phys is None else row.phys, row.count, row.cycles,
                row.with_calls, self.percent(row)))
        if self.approximate:
            out.append('%s: some calls never returned: the cycles of routines that several '
                       'lines call are shared out by their calls' % program)
        return ''.join(text + '\n' for text in out)

    def csv(self):
        out = [CSV_HEADER]
        for row in self.rows:
            out.append('%s,%s,%d,%d,%d,%.2f' % (row.name, '' if row.phys is None else row.phys,
                                                row.count, row.cycles, row.with_calls,
                                                self.percent(row)))
        return ''.join(text + '\n' for text in out)


def own_cycles(section, counts):
    return sum(counts.get(item.address, 0) * item.cycles for item in section.instructions())


def profile(layout, sites, counts, clocks, events):
    """The Profile of a run: sites from timed_sites (their timed flags as
    the run's breakpoints had them), counts from execution_counts, clocks
    the run's total clocks, events from breakpoint_events."""
    rows = {}

    def row_of(owner):
        key = owner if isinstance(owner, str) else id(owner)
        if key not in rows:
            if owner == END_ROW or owner == OTHER_ROW:
                rows[key] = Row(owner)
            elif owner.kind == START_UP:
                rows[key] = Row(START_UP_ROW, owner)
            else:
                rows[key] = Row(str(owner.line.number), owner)
        return rows[key]

    for section in layout.sections:
        if section.kind == ROUTINE:
            continue
        row = row_of(section)
        row.cycles = own_cycles(section, counts)
        first = section.instructions()
        row.count = counts.get(first[0].address, 0) if first else 0
    end = clocks if clocks is not None else (events[-1][2] if events else 0)
    durations, outermost = call_durations(sites, events, end)
    routine_cycles = {address: counts.get(address, 0) * item.cycles
                      for address, (item, section) in layout.by_address.items()
                      if section.kind == ROUTINE}
    attributed = set()
    approximate = False
    for group in entry_groups(routine_entries(layout, sites)):
        code = set().union(*(entry.closure for entry in group))
        attributed |= code
        spent = sum(routine_cycles.get(address, 0) for address in code)
        owners = {id(entry.owner): entry.owner for entry in group}
        if len(owners) == 1:
            row_of(group[0].owner).cycles += spent
            continue
        timed = [entry for entry in group if entry.site is not None]
        measured = [sum(durations.get(entry.site.address, [])) // CLOCKS_PER_CYCLE
                    - CALL_CYCLES * len(durations.get(entry.site.address, []))
                    for entry in timed]
        if sum(measured) > spent:
            # Calls that never came back (the stack was lost): the timings
            # overlap, so the code's cycles are shared out by calls instead.
            approximate = True
            measured = share(spent, [len(durations.get(entry.site.address, []))
                                     for entry in timed])
        for entry, cycles in zip(timed, measured):
            row_of(entry.owner).cycles += cycles
        spent -= sum(measured)
        # What no timed call accounts for came in without a call.
        untimed = [entry.owner for entry in group if entry.site is None]
        if spent:
            row_of(untimed[0] if untimed else OTHER_ROW).cycles += spent
    stray = sum(cycles for address, cycles in routine_cycles.items()
                if address not in attributed)
    if stray:
        row_of(OTHER_ROW).cycles += stray
    done = set()

    def add_calls(row):
        """A line's cycles with what its GOSUBs spent: timed, or the cycles
        with calls of the lines that only its GOSUB enters."""
        if id(row) in done:
            return row.with_calls
        done.add(id(row))
        row.with_calls = row.cycles
        for site in sites:
            if not site.gosub or row.section is None or site.section is not row.section:
                continue
            if site.subroutine is not None:
                row.with_calls += sum(add_calls(row_of(section)) for section in site.subroutine)
            else:
                spent, calls = outermost.get(site.address, (0, 0))
                row.with_calls += spent // CLOCKS_PER_CYCLE - CALL_CYCLES * calls
        return row.with_calls

    for row in list(rows.values()):
        add_calls(row)
    for name in (END_ROW, OTHER_ROW):
        if name in rows:
            rows[name].count = 1 if rows[name].cycles else 0
    order = {id(section): index for index, section in enumerate(layout.sections)}
    ran = [row for row in rows.values() if row.count or row.cycles]
    ran.sort(key=lambda row: (-row.cycles, order.get(id(row.section), len(order))))
    result = Profile(ran, (clocks or 0) // CLOCKS_PER_CYCLE)
    result.approximate = approximate
    return result


def share(total, weights):
    """total split in proportion to weights, in whole numbers adding up to it."""
    whole = sum(weights)
    if not whole:
        return [0] * len(weights)
    parts = [total * weight // whole for weight in weights]
    for index in sorted(range(len(weights)), key=lambda index: -weights[index])[
            :total - sum(parts)]:
        parts[index] += 1
    return parts
