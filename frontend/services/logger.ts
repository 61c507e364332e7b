// Page logger. Only errors reach the console: the other levels are accepted so callers can keep
// their diagnostics in place without flooding the web view's console in normal use.

export class Logger {
  readonly prefix: string;

  constructor(prefix = '[Pelmora]') {
    this.prefix = prefix;
  }

  error(message: string, ...args: unknown[]): void {
    console.error(`${new Date().toISOString()} ${this.prefix} [ERROR] ${message}`, ...args);
  }

  warn(_message: string, ..._args: unknown[]): void {}

  info(_message: string, ..._args: unknown[]): void {}

  debug(_message: string, ..._args: unknown[]): void {}
}

export const uiLogger = new Logger('[Pelmora:UI]');
