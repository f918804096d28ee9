#pragma once

namespace app {

// What the instance asks for at the in-session logon; the value of the navigation parameter "userLoginType".
enum class UserLoginType { Password, Smartcard, PasswordAndSmartcard };

} // namespace app
