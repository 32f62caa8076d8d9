#!/usr/bin/env python3
"""Checks what the WebView2 backend answered the tests' stand-in engine (webview2_standin.sh).
   check_standin_record.py <standin-record.json> <the whatsapp: handler's record>"""
import json
import sys

record = json.load(open(sys.argv[1], encoding='utf-8'))
opened = open(sys.argv[2], encoding='utf-8').read()
failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f'{what}: got {got!r}, wanted {wanted!r}')


# The loader's call and the environment's options.
expect('entry', {k: record['entry'][k] for k in ('checkRunningInstance', 'runtimeKind')},
       {'checkRunningInstance': True, 'runtimeKind': 0})
expect('user data folder ends with the application identifier',
       record['entry']['userDataFolder'].endswith('\\com.kelvora.portal'), True)
expect('private scheme', record.get('schemes'),
       [{'name': 'kelvora', 'secure': True, 'authority': True, 'allowedOrigins': ['kelvora://localhost']}])

# The window and the engine's settings.
expect('title', record.get('title'), 'Kelvora')
expect('inner size', record.get('bounds'), [800, 600])
expect('visible', record.get('visible'), True)
expect('settings', record.get('settings'),
       {'script': True, 'webMessage': True, 'statusBar': False, 'devTools': False, 'contextMenus': False,
        'hostObjects': False, 'zoomControl': False})
expect('bridge script added once, before the start page', record.get('documentScripts'), 1)
expect('start page', record.get('started'), 'kelvora://localhost/index.html')

# The navigation rule: the portal's own origin only; frames keep to it too.
expect('navigations', [(n['uri'], n['cancelled']) for n in record['navigations']],
       [('kelvora://localhost/index.html#/dashboard', False), ('https://evil.example/', True),
        ('https://kelvora.com/about', True), ('blob:kelvora://localhost/5f0c', True), ('about:blank', True)])
expect('frame navigations', [(n['uri'], n['cancelled']) for n in record['frameNavigations']],
       [('https://evil.example/frame', True), ('kelvora://localhost/index.html', False)])
expect('new window refused', record.get('newWindowHandled'), True)
expect('permission refused', record.get('permissionState'), 2)
expect('a download not of the portal cancelled', record.get('foreignDownloadCancelled'), True)

# The private scheme: every request of the scheme comes to the host, every answer has a policy.
expect('request filter', record.get('requestFilters'), [['kelvora://*', 0]])
answers = {(r['uri'][:60], r['method']): r for r in record['requests']}
for r in record['requests']:
    if 'Content-Security-Policy' not in (r.get('headers') or {}):
        failures.append(f'no policy header on the answer to {r["method"]} {r["uri"][:60]}')
root = answers[('kelvora://localhost/', 'GET')]
expect('/ status', root['status'], 200)
expect('/ type', root['headers'].get('Content-Type'), 'text/html; charset=utf-8')
expect('/ body', root['bodyStart'], '<!doctype html>')
policy = root['headers'].get('Content-Security-Policy', '')
expect('/ host policy', policy.startswith("default-src 'self'") and "script-src 'self' 'sha256-" in policy, True)
route = answers[('kelvora://localhost/dashboard?x=1', 'GET')]
expect('a route answers index.html', (route['status'], route['bodySize']), (200, root['bodySize']))
expect('a route carries the host policy', route['headers'].get('Content-Security-Policy'), policy)
module = answers[('kelvora://localhost/assets/core-Fx7test1.js', 'GET')]
expect('bridge module', (module['status'], module['headers'].get('Content-Type')), (200, 'text/javascript; charset=utf-8'))
expect('another host', answers[('kelvora://otherhost/index.html', 'GET')]['status'], 404)
post = answers[('kelvora://localhost/index.html', 'POST')]
expect('POST', (post['status'], post['headers'].get('Allow')), (405, 'GET, HEAD'))
expect('a path too long', answers[('kelvora://localhost/' + 'a' * 40, 'GET')]['status'], 414)

# The bridge: a round trip, a command no one takes, a page of another origin, a message
# without the run's secret (never answered), a call without the user's action.
expect('bridge script carries the secret', record.get('bridgeHasSecret'), True)
replies = {r['kelvoraReply']: r['error'] for r in record.get('replies', [])}
expect('replies', replies, {
    1: None,
    2: 'command nope not found',
    3: 'commands are accepted only from the portal page',
    5: "external links open only on the user's own action",
})
expect('the opener got the link', opened, 'whatsapp://send?phone=963912345678\n')

if failures:
    print('\n'.join('FAIL: ' + f for f in failures), file=sys.stderr)
    sys.exit(1)
print('WebView2 backend on the stand-in engine: loader, options, window, settings, navigation rule, '
      'scheme answers and policy, new windows, downloads, bridge round trip and refusals, opener')
