// The Quillet BASIC extension: starts the installed quillet-lsp for .bas
// programs, offers quillet-check and quillet-run as tasks (their messages
// read by the "quillet" problem matcher), and starts quillet-debug --dap
// as the debug adapter.
'use strict';

const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function settings() {
  return vscode.workspace.getConfiguration('quillet');
}

function startLanguageServer(context) {
  const serverOptions = { command: settings().get('server.path') || 'quillet-lsp', args: [] };
  const clientOptions = {
    documentSelector: [
      { scheme: 'file', language: 'quillet' },
      { scheme: 'untitled', language: 'quillet' },
    ],
    initializationOptions: { libraries: settings().get('libraries') || [] },
  };
  client = new LanguageClient('quillet', 'Quillet BASIC', serverOptions, clientOptions);
  client.start().catch((error) => {
    vscode.window.showWarningMessage(
      `quillet-lsp could not be started (${error.message}): install the quillet package ` +
      'or set quillet.server.path');
  });
  context.subscriptions.push({ dispose: () => client && client.stop() });
}

// A task runs the tool directly, without a shell: the program's name is one argument.
function toolTask(definition, scope) {
  const args = [definition.program].concat(definition.args || []);
  const execution = new vscode.ProcessExecution(definition.tool, args);
  const name = `${definition.tool} ${definition.program}`;
  return new vscode.Task(definition, scope || vscode.TaskScope.Workspace, name, 'quillet',
                         execution, ['$quillet']);
}

function registerTasks(context) {
  context.subscriptions.push(vscode.tasks.registerTaskProvider('quillet', {
    provideTasks() {
      return ['quillet-check', 'quillet-run'].map(
        (tool) => toolTask({ type: 'quillet', tool, program: '${file}' }));
    },
    resolveTask(task) {
      const definition = task.definition;
      if (!definition.tool || !definition.program) {
        return undefined;
      }
      return toolTask(definition, task.scope);
    },
  }));
}

function registerDebugger(context) {
  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory('quillet', {
    createDebugAdapterDescriptor() {
      return new vscode.DebugAdapterExecutable(
        settings().get('debugger.path') || 'quillet-debug', ['--dap']);
    },
  }));
}

function activate(context) {
  startLanguageServer(context);
  registerTasks(context);
  registerDebugger(context);
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
