// Proves that daduzo-sim speaks AMI as a real Asterisk does, to a client that
// nobody here wrote: starts the simulator on free ports, logs in with the
// asterisk-manager package (once with a wrong secret), pings, and waits for
// the events that a web-service command causes.
'use strict';
const { spawn } = require('child_process');
const AsteriskManager = require('asterisk-manager');

const simulatorPath = process.argv[2];
if (!simulatorPath) {
  console.error('usage: node check.js <path of daduzo-sim>');
  process.exit(2);
}

const deadline = setTimeout(() => fail('timed out'), 20000);
let sim;

function fail(message) {
  console.error('FAIL: ' + message);
  if (sim) sim.kill('SIGTERM');
  process.exit(1);
}

function startSimulator() {
  return new Promise((resolve, reject) => {
    sim = spawn(simulatorPath, ['--ami-port', '0', '--http-port', '0', '--seed', '3',
                                '--call-interval', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    sim.on('error', reject);
    let out = '';
    sim.stdout.on('data', (chunk) => {
      out += chunk;
      const ami = /AMI on 127\.0\.0\.1:(\d+)/.exec(out);
      const http = /web service on (http:\/\/127\.0\.0\.1:\d+)\//.exec(out);
      if (ami && http) resolve({ amiPort: Number(ami[1]), base: http[1] });
    });
    sim.on('exit', (code) => reject(new Error('daduzo-sim exited early with ' + code)));
  });
}

function login(port, secret) {
  return new Promise((resolve) => {
    const ami = new AsteriskManager(port, '127.0.0.1', 'daduzo', secret, true);
    ami.on('error', () => {});
    ami.login((err) => resolve({ ami, err }));
  });
}

function action(ami, request) {
  return new Promise((resolve, reject) => {
    ami.action(request, (err, res) => (err ? reject(new Error(JSON.stringify(err))) : resolve(res)));
  });
}

async function main() {
  const { amiPort, base } = await startSimulator();

  const refused = await login(amiPort, 'wrong-secret');
  if (!refused.err || refused.err.message !== 'Authentication failed') {
    fail('a wrong secret was not refused: ' + JSON.stringify(refused.err));
  }
  refused.ami.disconnect();

  const { ami, err } = await login(amiPort, 'daduzo-sim');
  if (err) fail('login refused: ' + JSON.stringify(err));

  const pong = await action(ami, { action: 'Ping' });
  if (pong.response !== 'Success' || pong.ping !== 'Pong' || !pong.timestamp) {
    fail('unexpected ping reply: ' + JSON.stringify(pong));
  }

  const update = new Promise((resolve) => ami.on('userevent-daduzoupdate', resolve));
  const stateChange = new Promise((resolve) => ami.on('devicestatechange', resolve));
  const res = await fetch(base + '/phpagi20/zerovEvivEderu/loginAgenteCTI.php' +
                          '?fila=suporte&ramal=2001&agente=1001&senha=1234&originate=1');
  if ((await res.text()) !== 'OK') fail('the agent login was refused');
  const [event, device] = await Promise.all([update, stateChange]);
  if (event.header1 !== '2001') fail('unexpected update event: ' + JSON.stringify(event));
  if (!device.device) fail('unexpected device event: ' + JSON.stringify(device));

  ami.disconnect();
  clearTimeout(deadline);
  sim.removeAllListeners('exit');
  sim.on('exit', (code, signal) => {
    if (code !== 0) fail('daduzo-sim did not stop cleanly: ' + (code ?? signal));
    console.log('asterisk-manager: login refused and accepted, ping answered, events received');
    process.exit(0);  // fetch keeps its idle connection open for seconds otherwise
  });
  sim.kill('SIGTERM');
}

main().catch((e) => fail(e.stack || String(e)));
