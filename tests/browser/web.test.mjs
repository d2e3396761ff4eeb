// The web page in a real browser (Debian's chromium through playwright-core) against a real
// engine: log in, see 今天, add a plan whose name holds HTML and see it listed as text, log out;
// modify, disable and delete a plan, modify a holiday (seen live by another open page), see it in
// 校历 and its plan held in 计划预览; a 查看 user gets no edit controls;
// the volume, 系统设置, 用户, 审计, 运行日志 and 修改密码, and what 查看 is not offered.
// Screenshots at a phone's and a desktop's width go to TPM_SCREENSHOTS/web-*.png (the build folder).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, chmodSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const program = process.env.TPM_PROGRAM;
const shots = process.env.TPM_SCREENSHOTS;
const home = mkdtempSync(path.join(tmpdir(), "tpm-web-"));
const data = path.join(home, "data");
const runtime = path.join(home, "runtime");
mkdirSync(data);
mkdirSync(runtime);
chmodSync(runtime, 0o700);
const env = {
  ...process.env,
  HOME: home,
  XDG_RUNTIME_DIR: runtime,
  XDG_CONFIG_HOME: path.join(home, "config"),
  TIMINGPLAY_DATA_DIR: data,
  QT_QPA_PLATFORM: "offscreen",
  SDL_AUDIODRIVER: "dummy",
};
delete env.DISPLAY;

let engine, browser, base;

before(async () => {
  const added = spawnSync(program, ["--add-user", "张老师", "管理"], { env, input: "secret-pw\n" });
  assert.equal(added.status, 0, String(added.stderr));
  const viewer = spawnSync(program, ["--add-user", "小李", "查看"], { env, input: "viewer-pw\n" });
  assert.equal(viewer.status, 0, String(viewer.stderr));
  engine = spawn(program, ["--headless", "--web", "127.0.0.1:0"], { env });
  base = await new Promise((resolve, reject) => {
    let log = "";
    const timer = setTimeout(() => reject(new Error("no web address in: " + log)), 15000);
    engine.stderr.on("data", (chunk) => {
      log += chunk;
      const m = /网页: (http:\/\/127\.0\.0\.1:\d+\/)/.exec(log);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
  });
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--lang=zh-CN"] });
});

after(async () => {
  if (browser) await browser.close();
  if (engine && engine.exitCode === null) {
    const exited = new Promise((resolve) => engine.once("exit", resolve));
    engine.kill("SIGTERM");
    await exited;
  }
  rmSync(home, { recursive: true, force: true });
});

async function logIn(page, name = "张老师", password = "secret-pw") {
  await page.goto(base);
  await page.fill("#loginName", name);
  await page.fill("#loginPassword", password);
  await page.click("#loginForm button[type=submit]");
  await page.waitForSelector("#app:not([hidden])");
}

test("log in, see 今天, add a plan, see it listed, log out", async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "zh-CN" });
  const alerts = [];
  page.on("dialog", (d) => { alerts.push(d.message()); d.dismiss(); });
  await page.goto(base);
  await page.fill("#loginName", "张老师");
  await page.fill("#loginPassword", "wrong");
  await page.click("#loginForm button[type=submit]");
  await page.waitForFunction(() => document.getElementById("loginMsg").textContent !== "");
  assert.equal(await page.textContent("#loginMsg"), "用户名或密码错误。");

  await logIn(page);
  await page.waitForFunction(() => document.getElementById("dayKind").textContent.includes("常规"));
  assert.match(await page.textContent("#who"), /张老师（管理）/);
  // Live: the clock line moves on by itself.
  const first = await page.textContent("#now");
  await page.waitForFunction((t) => document.getElementById("now").textContent !== t, first, { timeout: 3000 });

  await page.click("button[data-view=plans]");
  const name = "<img src=x onerror=alert(1)>早读铃";
  await page.fill("#planName", name);
  await page.fill("#playDate", "2030-09-01");
  await page.fill("#begin", "07:30:00");
  await page.fill("#end", "07:35:00");
  await page.fill("#music", "/srv/music/bell.mp3");
  await page.click("#planForm button[type=submit]");
  await page.waitForFunction(() => document.getElementById("planMsg").textContent.startsWith("提示: 添加成功！"));
  const cell = page.locator("#plans td", { hasText: "早读铃" });
  await cell.waitFor();
  assert.equal(await cell.textContent(), name);
  assert.equal(await page.locator("#plans img").count(), 0);
  assert.deepEqual(alerts, []);

  // The editor's check, in its own words.
  await page.fill("#planName", "反了");
  await page.fill("#begin", "08:00:00");
  await page.fill("#end", "07:00:00");
  await page.click("#planForm button[type=submit]");
  await page.waitForFunction(() => document.getElementById("planMsg").textContent.includes("必须大于"));

  await page.click("button[data-view=plans]");
  await page.screenshot({ path: path.join(shots, "web-plans-1280x800.png") });
  await page.click("button[data-view=today]");
  await page.screenshot({ path: path.join(shots, "web-today-1280x800.png") });

  await page.click("#logout");
  await page.waitForSelector("#login:not([hidden])");
  const again = await page.evaluate(async () => (await fetch("/api/today")).status);
  assert.equal(again, 401);
  await page.close();
});

const ymd = (d) => [d.getFullYear(), String(d.getMonth() + 1).padStart(2, "0"), String(d.getDate()).padStart(2, "0")].join("-");

async function selectRow(page, table, text) {
  await page.locator("#" + table + " tbody tr", { hasText: text }).click();
}

test("modify a plan and a holiday, see 校历 and 计划预览", async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "zh-CN" });
  await logIn(page);
  await page.click("button[data-view=plans]");

  // A plan: added, then modified in the same form filled from its values.
  await page.fill("#planName", "午休铃");
  await page.fill("#playDate", "2030-09-02");
  await page.fill("#begin", "12:00:00");
  await page.fill("#end", "12:05:00");
  await page.fill("#music", "/srv/music/noon.mp3");
  await page.click("#planForm button[type=submit]");
  await page.locator("#plans td", { hasText: "午休铃" }).waitFor();
  await page.fill("#planName", "");
  await selectRow(page, "plans", "午休铃");
  await page.click("#planCommands [data-cmd=modify]");
  await page.waitForFunction(() => document.getElementById("planName").value === "午休铃");
  assert.equal(await page.inputValue("#begin"), "12:00:00");
  assert.equal(await page.inputValue("#playDate"), "2030-09-02");
  assert.equal(await page.textContent("#planFormTitle"), "修改");
  await page.fill("#planName", "午休铃（改）");
  await page.fill("#end", "12:10:00");
  await page.click("#planForm button[type=submit]");
  await page.waitForFunction(() => document.getElementById("planMsg").textContent.startsWith("修改成功！"));
  await page.locator("#plans td", { hasText: "午休铃（改）" }).waitFor();
  assert.equal(await page.textContent("#planFormTitle"), "添加");
  assert.equal(await page.locator("#plans tr", { hasText: "午休铃（改）" }).locator("td", { hasText: "12:10:00" }).count(), 1);

  // Disabled, then deleted after the confirm (refused once).
  await selectRow(page, "plans", "午休铃（改）");
  await page.click("#planCommands [data-cmd=disable]");
  await page.locator("#plans tr", { hasText: "午休铃（改）" }).locator("td", { hasText: "已禁用" }).waitFor();
  await selectRow(page, "plans", "午休铃（改）");
  await page.click("#planCommands [data-cmd=delete]");
  assert.match(await page.textContent("#view-plans .confirm"), /即将删除【一次性定时播放】的“午休铃（改）”/);
  await page.click("#view-plans .confirm [data-answer=no]");
  assert.equal(await page.locator("#plans td", { hasText: "午休铃（改）" }).count(), 1);
  await page.click("#planCommands [data-cmd=delete]");
  await page.screenshot({ path: path.join(shots, "web-plans-edit-1280x800.png") });
  await page.click("#view-plans .confirm [data-answer=yes]");
  await page.locator("#plans td", { hasText: "午休铃（改）" }).waitFor({ state: "detached" });

  // A daily plan of next month, and a holiday over some of its days.
  const now = new Date();
  const first = new Date(now.getFullYear(), now.getMonth() + 1, 1);
  const day = (n) => ymd(new Date(first.getFullYear(), first.getMonth(), n));
  await page.click("button[data-kind=day]");
  await page.fill("#planName", "晨读");
  await page.fill("#begin", "07:00:00");
  await page.fill("#end", "07:05:00");
  await page.fill("#music", "/srv/music/read.mp3");
  await page.check("#limited");
  await page.fill("#limitBegin", day(1));
  await page.fill("#limitEnd", day(20));
  await page.click("#planForm button[type=submit]");
  await page.locator("#plans td", { hasText: "晨读" }).waitFor();

  // Another open page sees the holiday list change live.
  const other = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "zh-CN" });
  await logIn(other);
  await other.click("button[data-view=holidays]");

  await page.click("button[data-view=holidays]");
  await page.fill("#holidayName", "国庆");
  await page.fill("#holidayBegin", day(2));
  await page.fill("#holidayEnd", day(9));
  await page.click("#holidayForm button[type=submit]");
  await page.waitForFunction(() => document.getElementById("holidayMsg").textContent === "添加成功！");
  await selectRow(page, "holidays", "国庆");
  await page.click("#holidayCommands [data-cmd=modify]");
  assert.equal(await page.inputValue("#holidayEnd"), day(9));
  await page.fill("#holidayEnd", day(4));
  await page.click("#holidayForm button[type=submit]");
  await page.waitForFunction(() => document.getElementById("holidayMsg").textContent === "修改成功！");
  await page.locator("#holidays td", { hasText: day(4) }).waitFor();
  await other.locator("#holidays td", { hasText: day(4) }).waitFor({ timeout: 1500 });
  await other.close();
  await page.screenshot({ path: path.join(shots, "web-holidays-1280x800.png") });

  // A make-up day over the holiday: listed with the window's overlap note.
  await page.click("button[data-view=rules]");
  await page.fill("#ruleName", "国庆调休");
  await page.fill("#ruleBegin", day(3));
  await page.fill("#ruleEnd", day(3));
  await page.selectOption("#ruleWeekday", "5");
  await page.click("#ruleForm button[type=submit]");
  await page.locator("#rules td", { hasText: "与节假日“国庆”重叠，节假日优先" }).waitFor();
  await page.screenshot({ path: path.join(shots, "web-rules-1280x800.png") });

  // 校历: next month shows the holiday; a click on its date opens 计划预览 of that date.
  await page.click("button[data-view=calendar]");
  await page.waitForFunction(() => document.getElementById("calendarTitle").textContent !== "");
  const thisMonth = await page.textContent("#calendarTitle");
  await page.click("#calendarNext");
  await page.waitForFunction((t) => document.getElementById("calendarTitle").textContent !== t, thisMonth);
  assert.equal(await page.textContent("#calendarTitle"), first.getFullYear() + "年" + (first.getMonth() + 1) + "月");
  const cell = page.locator(`.day[data-date="${day(3)}"]`);
  assert.match(await cell.getAttribute("class"), /holiday/);
  assert.match(await cell.textContent(), /节假日国庆节假日优先/);
  assert.match(await page.locator(`.day[data-date="${day(12)}"]`).textContent(), /常规/);
  await page.screenshot({ path: path.join(shots, "web-calendar-1280x800.png") });
  await page.click("#calendarPrev");
  await page.waitForFunction((t) => document.getElementById("calendarTitle").textContent === t, thisMonth);
  await page.click("#calendarNext");
  await page.locator(`.day[data-date="${day(3)}"]`).click();

  await page.waitForFunction((d) => document.getElementById("previewDate").value === d, day(3));
  assert.equal(await page.textContent("#previewDayKind"), "当天：节假日：国庆；调休上班（国庆调休），按周五上课，节假日优先");
  const held = page.locator("#preview tr", { hasText: "晨读" });
  assert.match(await held.textContent(), /节假日停播\(国庆\)/);
  assert.match(await held.getAttribute("class"), /held/);
  await page.screenshot({ path: path.join(shots, "web-preview-1280x800.png") });
  // Another date, picked in the page: the plan rings (its file is missing, and so marked).
  await page.fill("#previewDate", day(12));
  await page.waitForFunction(() => document.getElementById("previewDayKind").textContent === "当天：常规");
  assert.match(await page.locator("#preview tr", { hasText: "晨读" }).textContent(), /07:00:00.*文件缺失/);
  // A double click on a previewed plan opens it in the plan editor.
  await page.evaluate(() => { $("planName").value = ""; $("limitEnd").value = ""; });
  await page.locator("#preview tr", { hasText: "晨读" }).dblclick();
  await page.waitForFunction(() => document.getElementById("planFormTitle").textContent === "修改");
  assert.equal(await page.inputValue("#planName"), "晨读");
  assert.equal(await page.getAttribute("button[data-kind=day]", "class"), "kind active");
  assert.equal(await page.inputValue("#limitEnd"), day(20));
  await page.close();
});

test("查看 sees the lists but no edit controls", async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "zh-CN" });
  await logIn(page, "小李", "viewer-pw");
  await page.click("button[data-view=plans]");
  await page.locator("#plans th").first().waitFor();
  assert.equal(await page.isVisible("#planForm"), false);
  assert.equal(await page.isVisible("#planCommands"), false);
  await page.click("button[data-view=holidays]");
  await page.locator("#holidays td", { hasText: "国庆" }).waitFor();
  assert.equal(await page.isVisible("#holidayForm"), false);
  assert.equal(await page.isVisible("#holidayCommands"), false);
  await page.click("button[data-view=rules]");
  await page.locator("#rules td", { hasText: "国庆调休" }).waitFor();
  assert.equal(await page.isVisible("#ruleForm"), false);
  await page.close();
});

test("fits a phone's width", async () => {
  const page = await browser.newPage({ viewport: { width: 375, height: 812 }, locale: "zh-CN" });
  await page.goto(base);
  await page.screenshot({ path: path.join(shots, "web-login-375x812.png") });
  await logIn(page);
  await page.waitForFunction(() => document.getElementById("dayKind").textContent.includes("常规"));
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, "page wider than the screen by " + overflow + " px");
  await page.screenshot({ path: path.join(shots, "web-today-375x812.png"), fullPage: true });
  await page.click("button[data-view=plans]");
  await page.waitForSelector("#plans td");
  // Only the once list's own inputs show.
  assert.equal(await page.isVisible("#monthDay"), false);
  assert.equal(await page.isVisible("#playDate"), true);
  await page.screenshot({ path: path.join(shots, "web-plans-375x812.png"), fullPage: true });
  for (const view of ["holidays", "rules", "calendar", "preview"]) {
    await page.click(`button[data-view=${view}]`);
    await page.waitForSelector(`#view-${view} table tr, #view-${view} .day`);
    const wider = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(wider <= 0, view + ": page wider than the screen by " + wider + " px");
    await page.screenshot({ path: path.join(shots, `web-${view}-375x812.png`), fullPage: true });
  }
  await page.close();
});

const adminViews = ["log", "settings", "users", "audit", "password"];

test("volume, settings, users, audit, run log and own password", async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "zh-CN" });
  page.on("dialog", (d) => d.accept());
  await logIn(page);
  await page.waitForFunction(() => document.getElementById("dayKind").textContent.includes("常规"));
  // The volume bars: a change reaches the engine and comes back on 今天.
  await page.evaluate(() => {
    const bar = document.getElementById("volLeft");
    bar.value = "77";
    bar.dispatchEvent(new Event("change"));
  });
  await page.waitForFunction(async () => (await (await fetch("/api/today")).json()).volume.left === 77);

  await page.click("button[data-view=settings]");
  await page.waitForFunction(() => document.getElementById("settingsMsg").textContent === "提示: -");
  await page.check("#slotOn0");
  await page.fill("#slotTime0", "21:45:00");
  await page.click("#settingsForm button[type=submit]");
  await page.waitForFunction(() => document.getElementById("settingsMsg").textContent.includes("设置保存成功！"));
  await page.screenshot({ path: path.join(shots, "web-settings-1280x800.png") });

  await page.click("button[data-view=users]");
  await page.fill("#newUserName", "小王");
  await page.selectOption("#newUserRole", "查看");
  await page.fill("#newUserPassword", "wang-1");
  await page.fill("#newUserConfirm", "wang-2");
  await page.click("#userAdd button[type=submit]");
  await page.waitForFunction(() => document.getElementById("userAddMsg").textContent === "两次输入的密码不一致。");
  await page.fill("#newUserPassword", "wang-1");
  await page.fill("#newUserConfirm", "wang-1");
  await page.click("#userAdd button[type=submit]");
  await page.locator("#users td", { hasText: "小王" }).click();
  await page.selectOption("#userRole", "操作");
  await page.click("#userSetRole");
  await page.locator("#users tr", { hasText: "小王" }).locator("td", { hasText: "操作" }).waitFor();
  await page.screenshot({ path: path.join(shots, "web-users-1280x800.png") });

  await page.click("button[data-view=audit]");
  for (const action of ["修改系统设置", "添加用户", "修改用户角色"])
    await page.locator("#audit li", { hasText: action }).first().waitFor();
  assert.equal(await page.locator("#audit li", { hasText: "PasswordHash" }).count(), 0);
  await page.screenshot({ path: path.join(shots, "web-audit-1280x800.png") });

  await page.click("button[data-view=log]");
  await page.selectOption("#logView", "all");
  await page.locator("#log th", { hasText: "消息生成时间" }).waitFor();
  await page.screenshot({ path: path.join(shots, "web-log-1280x800.png") });
  // 校园 is for a player of a central schedule only; this engine follows none.
  assert.equal(await page.isVisible("button[data-view=campus]"), false);

  // The new user, now 操作, changes the password and is not offered the admin pages.
  const other = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "zh-CN" });
  await logIn(other, "小王", "wang-1");
  assert.equal(await other.isVisible("button[data-view=settings]"), false);
  assert.equal(await other.isVisible("button[data-view=users]"), false);
  await other.click("button[data-view=password]");
  await other.fill("#oldPassword", "wang-1");
  await other.fill("#ownPassword", "wang-9");
  await other.fill("#ownConfirm", "wang-9");
  await other.click("#passwordForm button[type=submit]");
  await other.waitForFunction(() => document.getElementById("passwordMsg").textContent === "提示: 密码已修改。");
  await other.screenshot({ path: path.join(shots, "web-password-1280x800.png") });
  await other.close();

  // Deleted from the users page.
  await page.click("button[data-view=users]");
  await page.locator("#users td", { hasText: "小王" }).click();
  await page.click("#userDelete");
  await page.locator("#users td", { hasText: "小王" }).waitFor({ state: "detached" });
  await page.close();
});

test("查看 sees the controls disabled and no settings or users", async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "zh-CN" });
  await logIn(page, "小李", "viewer-pw");
  await page.waitForFunction(() => document.getElementById("dayKind").textContent.includes("常规"));
  for (const id of ["#volLeft", "#volRight", "#btnAudition", "#auditionPlan", "#dismissSelected"])
    assert.equal(await page.isDisabled(id), true, id);
  for (const view of ["settings", "users"])
    assert.equal(await page.isVisible("button[data-view=" + view + "]"), false, view);
  const refused = await page.evaluate(async () => [
    (await fetch("/api/settings")).status,
    (await fetch("/api/users")).status,
  ]);
  assert.deepEqual(refused, [403, 403]);
  await page.click("button[data-view=audit]");
  await page.locator("#audit li").first().waitFor();
  await page.close();
});

test("the admin pages fit a phone's width", async () => {
  const page = await browser.newPage({ viewport: { width: 375, height: 812 }, locale: "zh-CN" });
  await logIn(page);
  await page.waitForFunction(() => document.getElementById("dayKind").textContent.includes("常规"));
  for (const view of adminViews) {
    await page.click("button[data-view=" + view + "]");
    await page.waitForTimeout(300);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, view + ": page wider than the screen by " + overflow + " px");
    await page.screenshot({ path: path.join(shots, "web-" + view + "-375x812.png"), fullPage: true });
  }
  await page.close();
});
