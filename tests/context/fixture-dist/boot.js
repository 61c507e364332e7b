document.documentElement.classList.add("desktop");
window.addEventListener("load", function () {
  console.log("ready");
});
