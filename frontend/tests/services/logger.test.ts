import { Logger, uiLogger } from '../../services/logger';

describe('Logger', () => {
  let errorSpy: ReturnType<typeof vi.spyOn>;
  let otherSpies: ReturnType<typeof vi.spyOn>[];

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-03-04T05:06:07.089Z'));
    errorSpy = vi.spyOn(console, 'error').mockImplementation(() => {});
    otherSpies = (['warn', 'info', 'debug', 'log'] as const).map((m) =>
      vi.spyOn(console, m).mockImplementation(() => {}),
    );
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('writes an error as one line with time, prefix and level, extra values as arguments', () => {
    const cause = new Error('boom');
    uiLogger.error('Failed to start', cause, { code: 7 });
    expect(errorSpy).toHaveBeenCalledTimes(1);
    expect(errorSpy).toHaveBeenCalledWith(
      '2026-03-04T05:06:07.089Z [Pelmora:UI] [ERROR] Failed to start',
      cause,
      { code: 7 },
    );
  });

  it('uses the default prefix when none is given', () => {
    new Logger().error('x');
    expect(errorSpy).toHaveBeenCalledWith('2026-03-04T05:06:07.089Z [Pelmora] [ERROR] x');
  });

  it.each(['warn', 'info', 'debug'] as const)('%s writes nothing', (level) => {
    uiLogger[level]('quiet', { a: 1 });
    expect(errorSpy).not.toHaveBeenCalled();
    for (const spy of otherSpies) expect(spy).not.toHaveBeenCalled();
  });
});
