#!/usr/bin/env python3
"""quillet-debug --dap spoken to over a pipe, below what an editor's client
does: the framing and its errors, messages that are not requests, unknown
requests, requests before the launch or in odd orders, launch arguments it
refuses, and the ends of a session (a closed input or output, a signal,
disconnect and terminate while the program runs), after each of which s51
is ended and the work folder removed.

Usage: dap_protocol_test.py --tools TOOLS_DIR --quillet QUILLET [unittest options]
"""

import json
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'support'))
from framed_pipe import FramedPipe  # noqa: E402
SETTINGS = {}
WAIT = 20       # seconds for a message or an exit
NOT_LAUNCHED = 'no program is launched: send launch first'


class Adapter(FramedPipe):
    """quillet-debug --dap in a private temporary folder (TMPDIR), so that
    its work folder can be seen to go."""
    closed_text = 'the adapter closed its output'

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix='dap-protocol-')
        self.tmp = os.path.join(self.folder, 'tmp')
        os.mkdir(self.tmp)
        self.programs = os.path.join(self.folder, 'programs')
        shutil.copytree(os.path.join(HERE, 'dap_programs'), self.programs)
        self.kept = []
        self.seq = 0
        self.seen_seq = []
        self.stop_reading = False
        command = [sys.executable, os.path.join(SETTINGS['--tools'], 'quillet-debug'), '--dap',
                   '--quillet', SETTINGS['--quillet']]
        super().__init__(command, env=dict(os.environ, TMPDIR=self.tmp))

    def program(self, name):
        return os.path.join(self.programs, name)

    def keep_reading(self, message):
        self.seen_seq.append(message['seq'])
        # With stop_reading the client goes away: its end of the output closes.
        return not self.stop_reading

    def receive(self):
        return super().receive(WAIT)

    def request(self, command, arguments=None):
        """Send a request; its response (events that come first are kept)."""
        self.seq += 1
        message = {'seq': self.seq, 'type': 'request', 'command': command}
        if arguments is not None:
            message['arguments'] = arguments
        self.send(message)
        return self.response(self.seq)

    def response(self, seq):
        while True:
            message = self.receive()
            if message['type'] == 'response' and message['request_seq'] == seq:
                return message
            self.kept.append(message)

    def event(self, name):
        """The next event of that name (kept ones first)."""
        for index, message in enumerate(self.kept):
            if message.get('event') == name:
                return self.kept.pop(index)
        while True:
            message = self.receive()
            if message.get('event') == name:
                return message
            self.kept.append(message)

    def launch(self, name, **arguments):
        """initialize and launch; the launch's response."""
        self.request('initialize', {'adapterID': 'quillet', 'linesStartAt1': True})
        return self.request('launch', dict(program=self.program(name), **arguments))

    def run(self, name):
        """Launch a program and let it run (no stop on entry)."""
        launched = self.launch(name)
        assert launched['success'], launched
        assert self.request('configurationDone')['success']
        self.event('output')        # the program is producing output

    def simulators(self):
        """The s51 processes the adapter started (its children)."""
        found = []
        for entry in os.listdir('/proc'):
            if not entry.isdigit():
                continue
            try:
                with open('/proc/%s/stat' % entry, 'rb') as handle:
                    head, tail = handle.read().rsplit(b')', 1)
            except OSError:
                continue
            fields = tail.split()
            if head.endswith(b'(s51') and int(fields[1]) == self.process.pid:
                found.append(int(entry))
        return found

    def wait(self):
        """The adapter's exit status, waiting at most WAIT seconds."""
        return self.process.wait(timeout=WAIT)

    def close(self):
        for stream in (self.process.stdin,):
            try:
                stream.close()
            except OSError:
                pass
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=WAIT)
        self.process.stdout.close()
        self.process.stderr.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def alive(pid):
    """A process that runs (not ended, not a zombie)."""
    try:
        with open('/proc/%d/stat' % pid, 'rb') as handle:
            return handle.read().rsplit(b')', 1)[1].split()[0] != b'Z'
    except OSError:
        return False


class AdapterTest(unittest.TestCase):
    def setUp(self):
        self.adapter = Adapter()

    def tearDown(self):
        self.adapter.close()

    def assert_refused(self, response, text):
        """A failed response whose message (shown to the user) holds text."""
        self.assertFalse(response['success'], response)
        self.assertIn(text, response['body']['error']['format'].replace('{{', '{')
                      .replace('}}', '}'))
        if response['message'] != 'notStopped':
            self.assertIn(text, response['message'])


class Framing(AdapterTest):
    def test_broken_headers_end_the_session_with_a_message(self):
        cases = [(b'Content-Type: json\r\n\r\n', 'without Content-Length'),
                 (b'Content-Length: twelve\r\n\r\n', 'not a number'),
                 (b'Content-Length: 99999999999999\r\n\r\n', 'out of range'),
                 (b'Content-Length: -5\r\n\r\n', 'out of range'),
                 (b'no colon here\r\n\r\n', 'without a colon'),
                 (b'X-Long: ' + b'a' * 20000 + b'\r\n\r\n', 'longer than'),
                 (b'Content-Length: 200\r\n\r\n{"seq": 1', 'inside a message body')]
        for data, message in cases:
            with self.subTest(message):
                adapter = Adapter()
                try:
                    adapter.write(data)
                    adapter.process.stdin.close()
                    self.assertEqual(adapter.wait(), 1)
                    self.assertIn(message, adapter.process.stderr.read().decode())
                finally:
                    adapter.close()

    def test_a_body_that_is_not_json_is_told_and_skipped(self):
        self.adapter.write(b'Content-Length: 9\r\n\r\n{not json')
        note = self.adapter.event('output')
        self.assertEqual(note['body']['category'], 'console')
        self.assertIn('not JSON', note['body']['output'])
        self.assertTrue(self.adapter.request('initialize', {})['success'])

    def test_messages_that_are_not_requests_are_skipped(self):
        for message in ([1, 2], 'text', {'type': 'request', 'seq': 7},
                        {'type': 'request', 'command': 'threads'}, {'seq': 3}):
            self.adapter.send(message)
            self.assertIn('ignored', self.adapter.event('output')['body']['output'])
        # A response or event from the client answers nothing this adapter asked.
        self.adapter.send({'seq': 9, 'type': 'response', 'request_seq': 1, 'success': True})
        self.adapter.send({'seq': 10, 'type': 'event', 'event': 'anything'})
        answer = self.adapter.request('threads')
        self.assertEqual(answer['body']['threads'], [{'id': 1, 'name': 'the program'}])
        self.assertEqual(self.adapter.kept, [])

    def test_messages_are_numbered_from_one_and_answer_their_request(self):
        answer = self.adapter.request('initialize', {'adapterID': 'quillet'})
        self.assertEqual((answer['type'], answer['command'], answer['request_seq']),
                         ('response', 'initialize', 1))
        self.assertTrue(answer['body']['supportsConfigurationDoneRequest'])
        self.assertTrue(answer['body']['supportsDataBreakpoints'])
        self.adapter.request('threads')
        self.assertEqual(self.adapter.seen_seq, [1, 2])

    def test_messages_split_and_joined_arrive_whole(self):
        first = json.dumps({'seq': 1, 'type': 'request', 'command': 'threads'}).encode()
        second = json.dumps({'seq': 2, 'type': 'request', 'command': 'frob'}).encode()
        data = (b'Content-Length: %d\r\n\r\n' % len(first) + first
                + b'\r\nContent-Length: %d\r\n\r\n' % len(second) + second)
        for byte in range(0, len(data), 7):
            self.adapter.write(data[byte:byte + 7])
        self.assertTrue(self.adapter.response(1)['success'])
        self.assertFalse(self.adapter.response(2)['success'])


class OddRequests(AdapterTest):
    def test_an_unknown_request_is_refused_by_name(self):
        self.assert_refused(self.adapter.request('frobnicate', {}), "'frobnicate'")
        self.assert_refused(self.adapter.request('restart', {}), "'restart'")

    def test_requests_before_the_launch_are_refused(self):
        for command, arguments in (('stackTrace', {'threadId': 1}),
                                   ('scopes', {'frameId': 1}),
                                   ('variables', {'variablesReference': 1}),
                                   ('setVariable', {'variablesReference': 1, 'name': 'X',
                                                    'value': '1'}),
                                   ('evaluate', {'expression': 'X'}),
                                   ('continue', {'threadId': 1}), ('next', {'threadId': 1}),
                                   ('stepIn', {'threadId': 1}), ('stepOut', {'threadId': 1}),
                                   ('dataBreakpointInfo', {'name': 'X'})):
            with self.subTest(command):
                self.assert_refused(self.adapter.request(command, arguments), NOT_LAUNCHED)
        # pause with nothing running is no error; the session goes on.
        self.assertTrue(self.adapter.request('pause', {'threadId': 1})['success'])

    def test_arguments_that_are_not_an_object_are_refused(self):
        self.assert_refused(self.adapter.request('launch', [1]), "'arguments' must be an object")

    def test_launch_arguments_are_checked(self):
        program = self.adapter.program('main.bas')
        cases = [({}, "'program'"),
                 ({'program': 5}, "'program' must be a file name"),
                 ({'program': program, 'chip': '8086'}, "'chip' must be 8051 or 8052"),
                 ({'program': program, 'codeOrigin': 70000}, "'codeOrigin' must be an address"),
                 ({'program': program, 'dataOrigin': '0xZZ'}, "'dataOrigin' must be an address"),
                 ({'program': program, 'stopOnEntry': 'yes'}, "'stopOnEntry' must be true"),
                 ({'program': program, 'noCheck': 1}, "'noCheck' must be true"),
                 ({'program': program, 'libraries': [3]}, "'libraries' must be a list"),
                 ({'program': program, 'input': ''}, "'input' must be a file name")]
        self.adapter.request('initialize', {})
        for arguments, message in cases:
            with self.subTest(message):
                self.assert_refused(self.adapter.request('launch', arguments), message)

    def test_disconnect_before_a_launch_ends_the_adapter(self):
        self.assertTrue(self.adapter.request('disconnect', {})['success'])
        self.assertEqual(self.adapter.wait(), 0)

    def test_the_end_of_the_input_before_a_launch_ends_the_adapter(self):
        self.adapter.process.stdin.close()
        self.assertEqual(self.adapter.wait(), 0)


class AnswersAfterTheRun(unittest.TestCase):
    """In the adapter's own process: whenever the client is answered for a
    run that did not start, or hears that the program stopped, the adapter
    no longer counts the program as running, so the request the client
    sends at once is not refused as coming while it runs."""

    def setUp(self):
        sys.path.insert(0, os.path.join(SETTINGS['--tools']))
        from quillet_tools.debugger import dap
        self.addCleanup(sys.path.remove, SETTINGS['--tools'])
        test = self

        class Recording(dap.Channel):
            def send(self, message):
                test.heard.append((message.get('command') or message.get('event'),
                                   test.adapter.running.is_set()))
                super().send(message)

        self.heard = []
        self.adapter = dap.Adapter(Recording(open(os.devnull, 'wb')), SETTINGS['--tools'],
                                   SETTINGS['--quillet'])
        self.addCleanup(self.adapter.shut)

    def answer(self, seq, command):
        self.adapter.receive({'seq': seq, 'type': 'request', 'command': command,
                              'arguments': {'threadId': 1}})
        deadline = time.monotonic() + WAIT
        while seq not in self.adapter.channel.answered and time.monotonic() < deadline:
            time.sleep(0.001)
        self.assertIn(seq, self.adapter.channel.answered, command)

    def test_runs_that_do_not_start_are_over_when_answered(self):
        for seq, command in enumerate(('continue', 'next', 'stepIn', 'stepOut',
                                       'configurationDone', 'configurationDone'), 1):
            self.answer(seq, command)
        self.assertEqual(self.heard, [(command, False) for command in
                                      ('continue', 'next', 'stepIn', 'stepOut',
                                       'configurationDone', 'configurationDone')])


class Sessions(AdapterTest):
    """With a program built and s51 running."""

    def assert_cleaned_up(self, simulators):
        self.assertTrue(simulators, 'no s51 was seen running')
        deadline = time.monotonic() + 5
        while any(alive(pid) for pid in simulators) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse([pid for pid in simulators if alive(pid)], 's51 still runs')
        self.assertEqual(os.listdir(self.adapter.tmp), [], 'the work folder is left')

    def test_a_missing_program_fails_the_launch(self):
        answer = self.adapter.launch('no_such.bas')
        self.assertFalse(answer['success'])
        self.assertIn('no_such.bas', answer['message'])
        # The failed launch left nothing behind and another may follow.
        self.assertEqual(os.listdir(self.adapter.tmp), [])
        self.assertTrue(self.adapter.request('launch', {
            'program': self.adapter.program('main.bas'), 'stopOnEntry': True})['success'])

    def test_many_breakpoints_set_at_once(self):
        """An editor sends every breakpoint of a file in one request: more
        of them than s51 takes in one write to its console."""
        adapter = self.adapter
        folder = tempfile.mkdtemp(prefix='dap_many.')
        self.addCleanup(shutil.rmtree, folder, True)
        program = os.path.join(folder, 'counting.bas')
        with open(program, 'w') as handle:
            handle.write('5 X = 0\n' + ''.join('%d X = X + 1\n' % (10 * n) for n in range(1, 101))
                         + '3000 GOTO 3000\n')
        self.assertTrue(adapter.request('initialize', {})['success'])
        self.assertTrue(adapter.request('launch', {'program': program,
                                                   'stopOnEntry': True})['success'])
        adapter.request('configurationDone')
        self.assertEqual(adapter.event('stopped')['body']['reason'], 'entry')
        # Physical line n + 1 is line 10 * n, reached with X = n - 1.
        wanted = list(range(3, 100, 5))
        bound = adapter.request('setBreakpoints', {
            'source': {'path': program},
            'breakpoints': [{'line': line} for line in wanted]})['body']['breakpoints']
        self.assertEqual([item['line'] for item in bound], wanted)
        adapter.request('continue', {'threadId': 1})
        for line in wanted[:6]:
            with self.subTest(line=line):
                self.assertEqual(adapter.event('stopped')['body']['reason'], 'breakpoint')
                frame = adapter.request('stackTrace', {'threadId': 1})['body']['stackFrames'][0]
                self.assertEqual(frame['line'], line)
                self.assertEqual(adapter.request('evaluate', {'expression': 'X'})['body']
                                 ['result'], str(line - 2))
                adapter.request('continue', {'threadId': 1})

    def test_odd_orders(self):
        adapter = self.adapter
        adapter.request('initialize', {})
        main = adapter.program('main.bas')
        # Breakpoints and the configuration's end before the launch: kept for it.
        pending = adapter.request('setBreakpoints', {'source': {'path': main},
                                                     'breakpoints': [{'line': 10}]})
        self.assertEqual(pending['body']['breakpoints'][0]['verified'], False)
        self.assertTrue(adapter.request('configurationDone')['success'])
        self.assert_refused(adapter.request('configurationDone'), 'came already')
        self.assertTrue(adapter.request('launch', {'program': main})['success'])
        bound = adapter.event('breakpoint')['body']['breakpoint']
        self.assertEqual((bound['verified'], bound['line']), (True, 10))
        stopped = adapter.event('stopped')['body']
        self.assertEqual(stopped['reason'], 'breakpoint')
        self.assert_refused(adapter.request('launch', {'program': main}), 'launched already')
        # pause at a stop: nothing to do, no event.
        self.assertTrue(adapter.request('pause', {'threadId': 1})['success'])
        frames = adapter.request('stackTrace', {'threadId': 1})['body']['stackFrames']
        self.assertEqual([frame['name'] for frame in frames], ['line 100', 'line 40'])
        self.assertEqual([message for message in adapter.kept
                          if message.get('event') == 'stopped'], [])
        # Lines before the first: none is bound, the next line with code is not taken.
        before = adapter.request('setBreakpoints', {'source': {'path': main}, 'breakpoints': [
            {'line': 0}, {'line': -1}, {'line': 1}]})['body']['breakpoints']
        self.assertEqual([(item['verified'], item['line']) for item in before],
                         [(False, 0), (False, -1), (True, 2)])
        self.assertIn('its lines count from 1', before[0]['message'])
        # A condition, a hit count or a log message: not set, said so; the plain one is set.
        extras = adapter.request('setBreakpoints', {'source': {'path': main}, 'breakpoints': [
            {'line': 10, 'condition': 'X > 1'}, {'line': 11, 'hitCondition': '2'},
            {'line': 12, 'logMessage': 'here'}, {'line': 13, 'condition': ''}]})
        self.assertEqual([(item['verified'], item['line']) for item in
                          extras['body']['breakpoints']],
                         [(False, 10), (False, 11), (False, 12), (True, 13)])
        self.assertIn('not supported', extras['body']['breakpoints'][0]['message'])
        # Breakpoints in another file are not bound.
        other = adapter.request('setBreakpoints', {'source': {'path': adapter.program(
            'recurse.bas')}, 'breakpoints': [{'line': 2}]})['body']['breakpoints']
        self.assertEqual(other[0]['verified'], False)
        # What a data breakpoint can be set on: variables and MEM[h:l], not registers.
        for arguments, watchable in (({'name': 'X'}, True), ({'name': 'MEM[1:2]'}, True),
                                     ({'name': 'ACC'}, False), ({'name': 'NOPE'}, False),
                                     ({'name': 'A', 'variablesReference': 2}, False)):
            with self.subTest(arguments):
                info = adapter.request('dataBreakpointInfo', arguments)['body']
                self.assertEqual(info['dataId'] is not None, watchable, info)
        self.assert_refused(adapter.request('variables', {'variablesReference': 99}),
                            'no such variablesReference')
        self.assert_refused(adapter.request('setVariable', {'variablesReference': 1,
                                                            'name': 'X', 'value': 'ten'}),
                            'not a number')
        for name, value, refusal in (('DPTR', '65536', 'not a value of DPTR'),
                                     ('DPTR', '-32769', 'not a value of DPTR'),
                                     ('A', '9' * 5000, 'too large a number'),
                                     ('A', 7, 'not a number as text')):
            with self.subTest(name=name, value=str(value)[:8]):
                self.assert_refused(adapter.request('setVariable', {
                    'variablesReference': 2, 'name': name, 'value': value}), refusal)

    def output_until(self, text):
        """The program's output (stdout events) up to and with text."""
        printed = ''
        while text not in printed:
            body = self.adapter.event('output')['body']
            if body['category'] == 'stdout':
                printed += body['output']
        return printed

    def test_read_waits_for_input_typed_in_the_console(self):
        adapter = self.adapter
        self.assertTrue(adapter.launch('twice.bas')['success'])
        adapter.request('configurationDone')
        waiting = adapter.event('stopped')['body']
        self.assertEqual((waiting['reason'], waiting['text']), ('pause', 'READ waits for input'))
        typed = adapter.request('evaluate', {'expression': 'input 21', 'context': 'repl'})
        self.assertTrue(typed['success'], typed)
        adapter.request('continue', {'threadId': 1})
        self.assertEqual(self.output_until('\r'), '42 \n\r')
        # 30 GOTO 30: the program has stopped where it meant to, status 0.
        self.assertEqual(adapter.event('exited')['body']['exitCode'], 0)
        adapter.event('terminated')

    def test_launch_arguments_reach_the_build(self):
        adapter = self.adapter
        launched = adapter.launch('twice.bas', input=adapter.program('twice.in'), chip='8051',
                                  codeOrigin='0x0100', dataOrigin=8192, stopOnEntry=True)
        self.assertTrue(launched['success'], launched)
        adapter.request('configurationDone')
        self.assertEqual(adapter.event('stopped')['body']['reason'], 'entry')
        # The variable lives at the data origin: MEM[32:0] is X once READ has run.
        breakpoint = adapter.request('setBreakpoints', {
            'source': {'path': adapter.program('twice.bas')}, 'breakpoints': [{'line': 2}]})
        self.assertEqual(breakpoint['body']['breakpoints'][0]['line'], 2)
        adapter.request('continue', {'threadId': 1})
        self.assertEqual(adapter.event('stopped')['body']['reason'], 'breakpoint')
        memory = adapter.request('evaluate', {'expression': 'MEM[32:0]', 'context': 'watch'})
        self.assertEqual(memory['body']['result'], '21')
        registers = adapter.request('variables', {'variablesReference': 2})['body']['variables']
        pc = [int(item['value']) for item in registers if item['name'] == 'PC']
        self.assertTrue(pc and pc[0] >= 0x100, registers)
        adapter.request('continue', {'threadId': 1})
        self.assertEqual(self.output_until('\r'), '42 \n\r')
        self.assertEqual(adapter.event('exited')['body']['exitCode'], 0)

    def test_run_without_debugging(self):
        """noDebug: breakpoints are not bound, a fault is told and ends the run."""
        cases = [('main.bas', {}, 0, None), ('recurse.bas', {'chip': '8051'}, 7,
                                             'stack overflow (GOSUB recursion')]
        for name, arguments, status, told in cases:
            with self.subTest(name):
                adapter = self.adapter = Adapter()
                try:
                    self.assertTrue(adapter.launch(name, noDebug=True, **arguments)['success'])
                    bound = adapter.request('setBreakpoints', {
                        'source': {'path': adapter.program(name)},
                        'breakpoints': [{'line': 2}]})['body']['breakpoints']
                    self.assertEqual([item['verified'] for item in bound], [False])
                    adapter.request('configurationDone')
                    self.assertEqual(adapter.event('exited')['body']['exitCode'], status)
                    console = ''.join(message['body']['output'] for message in adapter.kept
                                      if message.get('event') == 'output'
                                      and message['body']['category'] == 'console')
                    if told:
                        self.assertIn(told, console)
                    self.assertFalse([message for message in adapter.kept
                                      if message.get('event') == 'stopped'])
                finally:
                    adapter.close()

    def test_libraries_reach_the_build(self):
        adapter = self.adapter
        refused = adapter.launch('wait.bas')
        self.assert_refused(refused, 'wait.bas:1: error: line 10: no library defines the '
                                     'routine DELAY')
        delay = os.path.join(HERE, '..', '..', 'examples', 'delay.asm')
        launched = adapter.request('launch', {'program': adapter.program('wait.bas'),
                                              'libraries': [delay]})
        self.assertTrue(launched['success'], launched)
        adapter.request('configurationDone')
        self.assertEqual(self.output_until('\r'), '5 \n\r')
        self.assertEqual(adapter.event('exited')['body']['exitCode'], 0)

    def test_a_simulator_killed_under_a_run_ends_the_session_with_its_cause(self):
        adapter = self.adapter
        adapter.run('forever.bas')
        simulators = adapter.simulators()
        for pid in simulators:
            os.kill(pid, signal.SIGKILL)
        adapter.event('terminated')
        told = [message['body']['output'] for message in adapter.kept
                if message.get('event') == 'output' and message['body']['category'] == 'console']
        self.assertTrue(any('s51' in text for text in told), told)
        self.assert_refused(adapter.request('stackTrace', {'threadId': 1}),
                            'the program is not running')
        self.assertTrue(adapter.request('disconnect', {})['success'])
        self.assertEqual(adapter.wait(), 0)
        self.assert_cleaned_up(simulators)

    def test_requests_while_running_are_refused_but_pause_is_not(self):
        adapter = self.adapter
        adapter.run('forever.bas')
        self.assert_refused(adapter.request('variables', {'variablesReference': 1}),
                            'the program is running')
        self.assertTrue(adapter.request('threads')['success'])
        self.assertTrue(adapter.request('pause', {'threadId': 1})['success'])
        self.assertEqual(adapter.event('stopped')['body']['reason'], 'pause')
        self.assertTrue(adapter.request('evaluate', {'expression': 'X'})['success'])

    def test_ends_of_a_running_session(self):
        """However a running session ends, s51 goes and so does the work folder."""
        def close_input(adapter):
            adapter.process.stdin.close()

        def close_output(adapter):
            adapter.stop_reading = True

        def terminate_signal(adapter):
            adapter.process.send_signal(signal.SIGTERM)

        def disconnect(adapter):
            self.assertTrue(adapter.request('disconnect', {'terminateDebuggee': True})['success'])

        def terminate_then_disconnect(adapter):
            self.assertTrue(adapter.request('terminate', {})['success'])
            adapter.event('terminated')
            self.assert_refused(adapter.request('evaluate', {'expression': 'X'}),
                                'the program is not running')
            self.assertTrue(adapter.request('disconnect', {})['success'])

        cases = [(close_input, 0), (close_output, 141), (terminate_signal, 128 + 15),
                 (disconnect, 0), (terminate_then_disconnect, 0)]
        self.adapter.close()
        for end, status in cases:
            with self.subTest(end.__name__):
                adapter = self.adapter = Adapter()
                try:
                    adapter.run('forever.bas')
                    simulators = adapter.simulators()
                    end(adapter)
                    self.assertEqual(adapter.wait(), status)
                    self.assert_cleaned_up(simulators)
                finally:
                    adapter.close()


def main():
    arguments = sys.argv[1:]
    for name in ('--tools', '--quillet'):
        index = arguments.index(name)
        SETTINGS[name] = os.path.abspath(arguments[index + 1])
        del arguments[index:index + 2]
    unittest.main(argv=[sys.argv[0]] + arguments, verbosity=2)


if __name__ == '__main__':
    main()
