// quillet-debug --dap driven by the VS Code project's debug-adapter test
// client (@vscode/debugadapter-testsupport): launch, breakpoints, steps, the
// stack, variables, setVariable, evaluate, a watch, a fault, a build that
// fails, and the end of the run. Every expected value is worked out from the
// programs in dap_programs/ (physical line numbers in the comments).
//
// Usage: node dap_client_test.js NODE_MODULES ADAPTER PROGRAMS [TEST]
// (DAP_TRACE=1 in the environment prints every event.)
// (the compiler comes from $QUILLET, as an editor's adapter finds it).
'use strict';

const assert = require('assert');
const path = require('path');

const [modules, adapter, programs, only] = process.argv.slice(2);
const { DebugClient } = require(path.join(modules, '@vscode', 'debugadapter-testsupport'));

const WAIT = 20000;          // ms for one response or event
const TEST_LIMIT = 60000;   // ms for one test
const VARIABLES = 'Variables';
const REGISTERS = 'Registers';
const LOOPS = 'Open FOR loops';

function program(name) {
  return path.join(programs, name);
}

function sleep(milliseconds) {
  return new Promise(resolve => setTimeout(() => resolve('timed out'), milliseconds));
}

// A client and its adapter for one test; client.exited settles with the
// adapter's exit status. The adapter is ended at the end in any case.
async function withClient(body) {
  const client = new DebugClient(adapter, '--dap', 'quillet', { env: process.env });
  client.defaultTimeout = WAIT;
  await client.start();
  if (process.env.DAP_TRACE) {
    for (const name of ['stopped', 'output', 'exited', 'terminated', 'breakpoint']) {
      client.on(name, event => console.log(`  event ${name} ${JSON.stringify(event.body)}`));
    }
  }
  const adapterProcess = client._adapterProcess;
  adapterProcess.stdin.on('error', () => {});   // written to after it ended
  client.exited = new Promise(resolve => adapterProcess.on('exit', code => resolve(code)));
  try {
    await body(client);
  } finally {
    if (adapterProcess.exitCode === null) {
      await Promise.race([client.stop(), client.exited, sleep(5000)]);
    }
    adapterProcess.kill('SIGKILL');
  }
}

// Launch, set the breakpoints once 'initialized' came, end the configuration.
async function launch(client, args, breakpointLines, firstStop) {
  const initialized = client.waitForEvent('initialized');
  const initialize = await client.initializeRequest();
  const launched = client.launchRequest(args);
  await initialized;
  let breakpoints = [];
  if (breakpointLines) {
    const response = await client.setBreakpointsRequest({
      source: { path: args.program }, breakpoints: breakpointLines.map(line => ({ line })) });
    breakpoints = response.body.breakpoints;
  }
  await launched;
  const stopped = firstStop ? client.waitForEvent('stopped') : null;
  await client.configurationDoneRequest();
  return { capabilities: initialize.body, breakpoints, stopped: stopped && await stopped };
}

// Do something that moves the program and wait for its stop there.
async function move(client, request, reason, line) {
  const [, stack] = await Promise.all([request(),
                                       client.assertStoppedLocation(reason, { line })]);
  return stack.body.stackFrames;
}

function frames(stackFrames) {
  return stackFrames.map(frame => `${frame.name} @${frame.line}`);
}

async function scope(client, name) {
  const scopes = (await client.scopesRequest({ frameId: 1 })).body.scopes;
  const found = scopes.find(item => item.name === name);
  assert.ok(found, `no scope ${name} among ${scopes.map(item => item.name)}`);
  const variables = (await client.variablesRequest({
    variablesReference: found.variablesReference })).body.variables;
  return { reference: found.variablesReference, values: Object.fromEntries(
    variables.map(variable => [variable.name.toUpperCase(), variable.value])) };
}

async function evaluate(client, expression) {
  return (await client.evaluateRequest({ expression, context: 'watch', frameId: 1 })).body.result;
}

async function breakpointsStepsAndValues() {
  await withClient(async client => {
    const main = program('main.bas');
    const told = [];
    client.on('output', event => {
      if (event.body.category === 'console') {
        told.push(event.body.output);
      }
    });
    const { capabilities, breakpoints, stopped } = await launch(
      client, { program: main, stopOnEntry: true }, [10, 6], true);
    for (const name of ['supportsConfigurationDoneRequest', 'supportsSetVariable',
                        'supportsEvaluateForHovers', 'supportsDataBreakpoints',
                        'supportsTerminateRequest']) {
      assert.strictEqual(capabilities[name], true, name);
    }
    // Line 100 has code; the REM of line 55 (physical 6) binds to line 60 (physical 7).
    assert.deepStrictEqual(breakpoints.map(item => [item.verified, item.line]),
                           [[true, 10], [true, 7]]);
    assert.match(breakpoints[1].message, /55.*60/);

    // The first line with code, line 20.
    assert.strictEqual(stopped.body.reason, 'entry');
    let stack = (await client.stackTraceRequest({ threadId: 1 })).body.stackFrames;
    assert.deepStrictEqual(frames(stack), ['line 20 @2']);
    assert.strictEqual(path.basename(stack[0].source.path), 'main.bas');
    const threads = (await client.threadsRequest()).body.threads;
    assert.strictEqual(threads.length, 1);

    // GOSUB 100 from line 40, I = 1.
    stack = await move(client, () => client.continueRequest({ threadId: 1 }), 'breakpoint', 10);
    assert.deepStrictEqual(frames(stack), ['line 100 @10', 'line 40 @4']);
    const variables = await scope(client, VARIABLES);
    assert.deepStrictEqual([variables.values.X, variables.values.Y, variables.values.I],
                           ['5', '0', '1']);
    assert.deepStrictEqual((await scope(client, LOOPS)).values, { I: '1 TO 3, line 30' });
    const set = await client.setVariableRequest({
      variablesReference: variables.reference, name: 'Y', value: '10' });
    assert.strictEqual(set.body.value, '10');

    // Step into line 110, then into the GOSUB 150 it makes.
    await move(client, () => client.stepInRequest({ threadId: 1 }), 'step', 11);
    assert.strictEqual(await evaluate(client, 'Y'), '11');
    stack = await move(client, () => client.stepInRequest({ threadId: 1 }), 'step', 13);
    assert.deepStrictEqual(frames(stack), ['line 150 @13', 'line 110 @11', 'line 40 @4']);

    // Out of 150: back in line 110's subroutine at its RETURN (line 120), X = 6.
    stack = await move(client, () => client.stepOutRequest({ threadId: 1 }), 'step', 12);
    assert.deepStrictEqual(frames(stack), ['line 120 @12', 'line 40 @4']);
    assert.strictEqual(await evaluate(client, 'X'), '6');
    stack = await move(client, () => client.nextRequest({ threadId: 1 }), 'step', 5);
    assert.deepStrictEqual(frames(stack), ['line 50 @5']);

    // Breakpoints now at line 40 and (as before) the REM bound to line 60.
    const again = await client.setBreakpointsRequest({
      source: { path: main }, breakpoints: [{ line: 4 }, { line: 6 }] });
    assert.deepStrictEqual(again.body.breakpoints.map(item => item.line), [4, 7]);
    const remBound = again.body.breakpoints[1].id;
    await move(client, () => client.continueRequest({ threadId: 1 }), 'breakpoint', 4);
    assert.strictEqual(await evaluate(client, 'I'), '2');
    // Over GOSUB 100 and the GOSUB 150 inside it: X = 7, Y = 11 + 2.
    await move(client, () => client.nextRequest({ threadId: 1 }), 'step', 5);
    assert.deepStrictEqual([await evaluate(client, 'X'), await evaluate(client, 'Y')],
                           ['7', '13']);

    // Watch X: the loop comes back to line 40 (I = 3) first, then line 150 changes X.
    const info = await client.dataBreakpointInfoRequest({
      variablesReference: variables.reference, name: 'X' });
    assert.ok(info.body.dataId, 'X can be watched');
    const watches = await client.setDataBreakpointsRequest({
      breakpoints: [{ dataId: info.body.dataId, accessType: 'write' }] });
    assert.strictEqual(watches.body.breakpoints[0].verified, true);
    await move(client, () => client.continueRequest({ threadId: 1 }), 'breakpoint', 4);
    const [, watched] = await Promise.all([client.continueRequest({ threadId: 1 }),
                                           client.waitForEvent('stopped')]);
    assert.strictEqual(watched.body.reason, 'data breakpoint');
    assert.strictEqual(watched.body.text, 'X: 7 -> 8');
    assert.deepStrictEqual(watched.body.hitBreakpointIds, [watches.body.breakpoints[0].id]);
    stack = (await client.stackTraceRequest({ threadId: 1 })).body.stackFrames;
    assert.strictEqual(stack[0].line, 13);
    await client.setDataBreakpointsRequest({ breakpoints: [] });

    // After the loop: line 60, the REM's breakpoint; I = 4, no loop open.
    const [, atSixty] = await Promise.all([client.continueRequest({ threadId: 1 }),
                                           client.waitForEvent('stopped')]);
    assert.strictEqual(atSixty.body.reason, 'breakpoint');
    assert.deepStrictEqual(atSixty.body.hitBreakpointIds, [remBound]);
    const after = await scope(client, VARIABLES);
    assert.deepStrictEqual([after.values.X, after.values.Y, after.values.I], ['8', '16', '4']);
    assert.deepStrictEqual((await scope(client, LOOPS)).values, {});

    // PRINT X, Y sends '8 16 ' and a line end (LF CR); the last byte is still
    // in the UART at the next stops (a byte takes about 1 ms at 9600 baud), and
    // comes out by the end of the run.
    const printed = client.assertOutput('stdout', '8 16 \n\r');
    await move(client, () => client.nextRequest({ threadId: 1 }), 'step', 8);
    await move(client, () => client.nextRequest({ threadId: 1 }), 'step', 9);
    assert.strictEqual(await evaluate(client, 'MEM[1:2]'), '7');
    assert.strictEqual(await evaluate(client, 'P1'), '9');
    const registers = await scope(client, REGISTERS);
    const r7 = await client.setVariableRequest({
      variablesReference: registers.reference, name: 'R7', value: '42' });
    assert.strictEqual(r7.body.value, '42');
    assert.strictEqual(await evaluate(client, 'R7'), '42');
    await assert.rejects(client.evaluateRequest({ expression: 'NOPE', context: 'hover' }));

    // GOTO 200: the program runs off its last line, status 0.
    const [, exited] = await Promise.all([client.continueRequest({ threadId: 1 }),
                                          client.waitForEvent('exited'),
                                          client.waitForEvent('terminated')]);
    assert.strictEqual(exited.body.exitCode, 0);
    assert.deepStrictEqual(told, ['the program ended: status 0 (the program ran off its last '
                                  + 'line)\n']);
    await printed;
    await assert.rejects(client.stackTraceRequest({ threadId: 1 }));
  });
}

async function faultStopsAtItsLine() {
  await withClient(async client => {
    const recurse = program('recurse.bas');
    const { stopped } = await launch(client, { program: recurse, chip: '8051' }, null, true);
    // GOSUB 100 from line 110 (physical 5) fills the 8051's 128 bytes.
    assert.strictEqual(stopped.body.reason, 'exception');
    assert.match(stopped.body.text, /^stack overflow \(GOSUB recursion: the GOSUB of line 110/);
    assert.match(stopped.body.text, /8051's 128 bytes/);
    const info = await client.exceptionInfoRequest({ threadId: 1 });
    assert.strictEqual(info.body.description, stopped.body.text);
    const stack = (await client.stackTraceRequest({ threadId: 1 })).body;
    const shown = frames(stack.stackFrames);
    assert.strictEqual(shown[0], 'line 110 @5');
    assert.strictEqual(shown[shown.length - 1], 'line 20 @2');
    assert.ok(shown.slice(1, -1).every(frame => frame === 'line 110 @5'), shown.join(', '));
    assert.ok(stack.totalFrames > 10, `${stack.totalFrames} frames`);
    // The fault ends the run with the runner's status 7.
    const [, exited] = await Promise.all([client.continueRequest({ threadId: 1 }),
                                          client.waitForEvent('exited'),
                                          client.waitForEvent('terminated')]);
    assert.strictEqual(exited.body.exitCode, 7);
  });
}

async function checkerErrorsFailTheLaunch() {
  await withClient(async client => {
    await client.initializeRequest();
    await assert.rejects(client.launchRequest({ program: program('bad_line.bas') }),
                         /bad_line\.bas:2: error: line 20: GOTO 500: there is no line 500/);
  });
}

async function checkerWarningsGoToTheConsole() {
  const warning = /unset\.bas:1: warning: line 10: Y is read but never given a value/;
  await withClient(async client => {
    const seen = [];
    client.on('output', event => seen.push(event.body));
    await launch(client, { program: program('unset.bas') }, null, false);
    await client.assertOutput('stdout', '1 \n\r');
    assert.ok(seen.some(body => body.category === 'console' && warning.test(body.output)),
              JSON.stringify(seen));
  });
  // With noCheck the checker does not run: no warning.
  await withClient(async client => {
    const seen = [];
    client.on('output', event => seen.push(event.body));
    await launch(client, { program: program('unset.bas'), noCheck: true }, null, false);
    await client.assertOutput('stdout', '1 \n\r');
    assert.ok(!seen.some(body => warning.test(body.output)), JSON.stringify(seen));
  });
}

async function pauseAndDisconnectWhileRunning() {
  await withClient(async client => {
    await launch(client, { program: program('forever.bas') }, null, false);
    await client.assertOutput('stdout', '1 2 3 ');
    const [, paused] = await Promise.all([client.pauseRequest({ threadId: 1 }),
                                          client.waitForEvent('stopped')]);
    assert.strictEqual(paused.body.reason, 'pause');
    const line = (await client.stackTraceRequest({ threadId: 1 })).body.stackFrames[0].line;
    assert.ok([2, 3, 4].includes(line), `paused at ${line}`);   // in the loop of lines 20 to 40
    await client.continueRequest({ threadId: 1 });
    // A request that needs a stop is refused while the program runs.
    await assert.rejects(client.stackTraceRequest({ threadId: 1 }));
    await client.disconnectRequest({ terminateDebuggee: true });
    assert.strictEqual(await Promise.race([client.exited, sleep(5000)]), 0);
  });
}

const TESTS = [breakpointsStepsAndValues, faultStopsAtItsLine, checkerErrorsFailTheLaunch,
               checkerWarningsGoToTheConsole, pauseAndDisconnectWhileRunning];

// A wait that nothing awaits any more (its test failed first) is no crash.
process.on('unhandledRejection', error => console.log(`  (also: ${error.message || error})`));

(async () => {
  let failed = 0;
  for (const test of TESTS.filter(item => !only || item.name === only)) {
    try {
      const outcome = await Promise.race([test(), sleep(TEST_LIMIT)]);
      assert.notStrictEqual(outcome, 'timed out', `no end after ${TEST_LIMIT} ms`);
      console.log(`ok ${test.name}`);
    } catch (error) {
      failed += 1;
      console.log(`FAILED ${test.name}: ${error.stack || error}`);
    }
  }
  process.exit(failed ? 1 : 0);
})();
