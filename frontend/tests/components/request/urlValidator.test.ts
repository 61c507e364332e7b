import { SecurityValidators } from '../../../components/request/urlValidator';
import { securityConfig } from '../../../services/security';

describe('URL rule', () => {
  const cases: [string, string | null][] = [
    ['', 'URL is required'],
    ['FILE:///c:/x', 'Blocked: file: protocol is not allowed for security reasons'],
    ['javascript:alert(1)', 'Blocked: javascript: protocol is not allowed for security reasons'],
    ['data:text/html,x', 'Blocked: data: protocol is not allowed for security reasons'],
    ['about:blank', 'Blocked: about: protocol is not allowed for security reasons'],
    ['api.test/users', 'Invalid URL format'],
    ['{{base}}/users', null],
    ['https://{{host}}/x', null],
    ['ws://{{host}}', 'URL must start with http://, https://, or an environment variable'],
    // Template judged by its start only: even a loopback host passes before substitution.
    ['http://localhost/{{p}}', null],
    ['ftp://files.test', 'Invalid protocol. Allowed: https:, http:'],
    ['http://169.254.169.254/', 'BLOCKED: Cloud metadata endpoints are forbidden'],
    ['http://metadata.google.internal/x', 'BLOCKED: Cloud metadata endpoints are forbidden'],
    ['http://METADATA/', 'BLOCKED: Cloud metadata endpoints are forbidden'],
    ['http://localhost:3000/a', 'BLOCKED: Loopback addresses are forbidden'],
    ['http://mylocalhost.test/', 'BLOCKED: Loopback addresses are forbidden'],
    ['http://127.0.0.1:8080/', 'BLOCKED: Loopback addresses are forbidden'],
    ['http://0.0.0.0/', 'BLOCKED: Loopback addresses are forbidden'],
    ['http://[::1]/', 'BLOCKED: Loopback addresses are forbidden'],
    // The parser normalises other IPv4 spellings before the range check.
    ['http://2130706433/', 'BLOCKED: Loopback addresses are forbidden'],
    ['http://127.0.0.2', 'BLOCKED: Private IP ranges are forbidden for security'],
    ['http://10.1.2.3', 'BLOCKED: Private IP ranges are forbidden for security'],
    ['http://172.16.0.1', 'BLOCKED: Private IP ranges are forbidden for security'],
    ['http://172.31.255.1', 'BLOCKED: Private IP ranges are forbidden for security'],
    ['http://172.32.0.1', null],
    ['http://192.168.1.1', 'BLOCKED: Private IP ranges are forbidden for security'],
    ['http://169.254.1.1', 'BLOCKED: Private IP ranges are forbidden for security'],
    ['http://224.0.0.1', 'BLOCKED: Private IP ranges are forbidden for security'],
    ['http://255.1.1.1', 'BLOCKED: Private IP ranges are forbidden for security'],
    ['http://225.1.1.1', null],
    ['http://[fe80::2]/', 'BLOCKED: Private IPv6 addresses are forbidden'],
    ['http://[fc00::2]/', 'BLOCKED: Private IPv6 addresses are forbidden'],
    // The loopback marker "::1" is matched as a substring, so any address ending in it is refused.
    ['http://[fd12::1]/', 'BLOCKED: Loopback addresses are forbidden'],
    ['http://[::ffff:10.0.0.1]/', 'BLOCKED: Private IPv6 addresses are forbidden'],
    ['http://[fd12::2]/', null],
    ['https://api.example.test/users?q=1', null],
  ];
  it.each(cases)('%s', (url, error) => {
    const result = SecurityValidators.url(url);
    expect(result).toEqual(error === null ? { valid: true } : { valid: false, error });
  });

  it('lists the desktop protocols when the page runs in the desktop shell', () => {
    const saved = securityConfig.platform;
    securityConfig.platform = 'desktop';
    try {
      expect(SecurityValidators.url('ftp://files.test').error).toBe('Invalid protocol. Allowed: https:, http:, ws:, wss:');
      expect(SecurityValidators.url('wss://push.test/').valid).toBe(true);
    } finally {
      securityConfig.platform = saved;
    }
  });
});

describe('other validators', () => {
  it.each([
    ['Host', 'x', 'Header "Host" is managed by the system and cannot be modified'],
    ['TE', 'x', 'Header "TE" is managed by the system and cannot be modified'],
    ['X Bad', 'x', 'Header name contains invalid characters'],
    ['X-Ok', 'a\r\nInjected: 1', 'Header value contains control characters'],
    ['X-Ok', 'fine value', undefined],
  ])('header %s', (name, value, error) => {
    expect(SecurityValidators.header(name, value).error).toBe(error);
  });

  it('measures body size in UTF-8 bytes', () => {
    const limit = 1 / 1024; // 1024 bytes
    expect(SecurityValidators.bodySize('a'.repeat(1024), limit).valid).toBe(true);
    expect(SecurityValidators.bodySize('é'.repeat(513), limit).error).toBe(`Request body exceeds maximum size of ${limit}MB`);
  });

  it.each([
    ['', 'Name is required'],
    ['   ', 'Name is required'],
    ['a'.repeat(101), 'Name must be less than 100 characters'],
    ['bad\u0007name', 'Name contains invalid characters'],
    ['Good name', undefined],
  ])('name %j', (text, error) => {
    expect(SecurityValidators.name(text).error).toBe(error);
  });

  it('recognises key shapes, e-mail addresses and variable names', () => {
    expect(SecurityValidators.apiKey('abcdefghij0123456789')).toBe(true);
    expect(SecurityValidators.apiKey('short')).toBe(false);
    expect(SecurityValidators.apiKey(`sk-${'a1'.repeat(24)}`)).toBe(true);
    expect(SecurityValidators.email('a.b+c@mail.example.org')).toBe(true);
    expect(SecurityValidators.email('a@b.c')).toBe(false);
    expect(SecurityValidators.envVarName('base_url2')).toBe(true);
    expect(SecurityValidators.envVarName('2base')).toBe(false);
  });

  it('sanitises text, JSON and URLs', () => {
    expect(SecurityValidators.sanitize(`<a href="x">'/\`=&`)).toBe('&lt;a href&#x3D;&quot;x&quot;&gt;&#x27;&#x2F;&#x60;&#x3D;&');
    expect(SecurityValidators.sanitizeJson('{ "a" : [1, 2] }')).toBe('{"a":[1,2]}');
    expect(SecurityValidators.sanitizeJson('{oops')).toBe('{}');
    expect(SecurityValidators.sanitizeUrl('JavaScript:alert(1)')).toBe('');
    expect(SecurityValidators.sanitizeUrl('https://a.test')).toBe('https://a.test');
  });
});
